#include "core/job_control.h"

#include <memory>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace std::chrono_literals;

// A clock the test sets by hand.
struct ManualClock {
  std::shared_ptr<MonotonicTime> now = std::make_shared<MonotonicTime>();
  MonotonicClock source() const {
    return [n = now] { return *n; };
  }
  void advance(std::chrono::microseconds d) { *now += d; }
};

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
