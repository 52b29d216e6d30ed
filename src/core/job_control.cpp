/*
 * Creates unset cancel flags and spaces progress messages by a replaceable steady clock.
 */
#include "core/job_control.h"

namespace korvane {

CancelFlag make_cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }

MonotonicClock steady_clock_source() {
  return [] { return std::chrono::steady_clock::now(); };
}

ProgressThrottle ProgressThrottle::started_now(MonotonicClock clock) {
  // Read first, because the next line moves the clock away.
  const MonotonicTime now = clock();
  return ProgressThrottle(std::move(clock), now);
}

bool ProgressThrottle::too_soon() const {
  if (!last_sent_) return false;
  // 79.9 ms truncates to 79, still too soon; exactly 80 passes.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - *last_sent_);
  return elapsed < kSpacing;
}

}  // namespace korvane
