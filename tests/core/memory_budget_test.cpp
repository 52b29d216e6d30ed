/*
 * Checks that a 4 GiB address-space limit holds memory_budget() below 4 GiB and makes a request of
 * that size fail. A forked child lowers the limit, so the other tests keep theirs.
 */
#include "core/memory_budget.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace korvane {
namespace {

#if !defined(__SANITIZE_ADDRESS__)
// The address-space limit counts (a sanitizer's shadow memory does not fit under one).
TEST(MemoryBudget, KeepsWithinTheAddressSpaceLimit) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    const std::uint64_t before = memory_budget();
    limit.rlim_cur = 4ull << 30;
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    const std::uint64_t after = memory_budget();
    // Exit code 1 means a wrong budget, 2 that the limit could not be set.
    _exit(after < (4ull << 30) && after <= before && !check_fits_in_memory(4ull << 30).ok() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
}  // namespace korvane
