/*
 * Follows statistics jobs through a JobRegistry. Registering a job sets the cancel flag of the
 * older ones, and an id can be used again only after its registration has ended, by an explicit
 * release or by the guard's destructor. An exception inside locked() leaves the registry unusable.
 */
#include "commands/job_registries.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace korvane::commands {
namespace {

TEST(JobRegistries, StatisticsRegistrationCancelsOlderJobs) {
  JobRegistry reg;
  auto x = register_statistics_job("x", reg);
  ASSERT_TRUE(x.ok());
  auto y = register_statistics_job("y", reg);
  ASSERT_TRUE(y.ok());
  EXPECT_TRUE(is_cancelled(x->flag()));
  EXPECT_FALSE(is_cancelled(y->flag()));
  // A refused duplicate sets no flag; the flagged job stays registered until it ends.
  EXPECT_EQ(register_statistics_job("y", reg).error(), "Duplicate statistics job");
  EXPECT_EQ(register_statistics_job("x", reg).error(), "Duplicate statistics job");
  EXPECT_FALSE(is_cancelled(y->flag()));

  // An unknown id and a repeated cancel are both accepted quietly. Cancelling only sets the flag:
  // y is still registered further down.
  cancel_statistics_job("nobody", reg);
  cancel_statistics_job("y", reg);
  cancel_statistics_job("y", reg);
  EXPECT_TRUE(is_cancelled(y->flag()));

  release_statistics_job(*x);
  release_statistics_job(*x);  // once only
  EXPECT_FALSE(reg.contains("x"));
  EXPECT_TRUE(reg.contains("y"));
  {
    auto again = register_statistics_job("x", reg);
    ASSERT_TRUE(again.ok());
  }  // a guard that goes out of scope releases its registration
  EXPECT_FALSE(reg.contains("x"));
  EXPECT_TRUE(register_statistics_job("", reg).ok());
}

TEST(JobRegistries, UnusableRegistry) {
  JobRegistry reg;
  auto x = register_statistics_job("x", reg);
  ASSERT_TRUE(x.ok());
  // The exception reaches the caller of locked(), and from then on registering returns an error
  // while cancelling does nothing, so the flag of x stays unset.
  EXPECT_THROW(reg.locked([](JobRegistry::Entries&) { throw std::runtime_error("holder failed"); }),
               std::runtime_error);
  EXPECT_EQ(register_statistics_job("y", reg).error(), "Statistics job registry unavailable");
  cancel_statistics_job("x", reg);
  EXPECT_FALSE(is_cancelled(x->flag()));
  release_statistics_job(*x);  // silent
}

}  // namespace
}  // namespace korvane::commands
