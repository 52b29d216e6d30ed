// What a long-running job borrows from whoever runs it: the shared cancel flag that the runner
// sets and the job polls, a monotonic clock source that tests replace, the 80 ms throttle of
// progress messages, and the sink that carries a progress message's JSON text away.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/result.h"

namespace korvane {

// The shared flag that a cancel command (or a newer job of the same kind) sets and a job polls.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;
CancelFlag make_cancel_flag();
inline bool is_cancelled(const CancelFlag& flag) { return flag && flag->load(std::memory_order_relaxed); }

using MonotonicTime = std::chrono::steady_clock::time_point;
using MonotonicClock = std::function<MonotonicTime()>;
MonotonicClock steady_clock_source();

// At most one block message per 80 ms (whole milliseconds) after the last successful send.
class ProgressThrottle {
 public:
  static constexpr std::chrono::milliseconds kSpacing{80};

  explicit ProgressThrottle(MonotonicClock clock = steady_clock_source(),
                            std::optional<MonotonicTime> last_sent = std::nullopt)
      : clock_(std::move(clock)), last_sent_(last_sent) {}
  // Starts the spacing at the current time, as if a message had just been sent.
  static ProgressThrottle started_now(MonotonicClock clock = steady_clock_source());

  // True when a message sent now would come less than 80 ms after the last one.
  bool too_soon() const;
  void mark_sent() { last_sent_ = clock_(); }
  std::optional<MonotonicTime> last_sent() const { return last_sent_; }

 private:
  MonotonicClock clock_;
  std::optional<MonotonicTime> last_sent_;
};

// Sends one progress message (its JSON text); fails with a description once nobody listens.
using ProgressSink = std::function<Result<void>(std::string json)>;

}  // namespace korvane
