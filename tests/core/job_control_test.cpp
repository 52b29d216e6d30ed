#include "core/job_control.h"

#include <gtest/gtest.h>

#include "fixtures/manual_clock.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

using testing::ManualClock;

TEST(JobControl, ThrottleCountsWholeMilliseconds) {
  ManualClock clock;
  ProgressThrottle t = ProgressThrottle::started_now(clock.source());
  clock.advance(79900us);  // 79.9 ms counts as 79
  EXPECT_TRUE(t.too_soon());
  clock.advance(100us);
  EXPECT_FALSE(t.too_soon());
  t.mark_sent();
  EXPECT_TRUE(t.too_soon());
  // Before any send there is nothing to be too soon after.
  EXPECT_FALSE(ProgressThrottle(clock.source()).too_soon());
}

}  // namespace
}  // namespace korvane
