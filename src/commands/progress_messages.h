// Progress messages of the registered recording jobs: the `StatisticsProgress` and `AsaProgress`
// JSON forms, the 80 ms throttle of block messages over an injectable monotonic clock, the
// statistics job's `StatisticsProgressContext`, and the ASA job's `AsaProgressRelay` with its
// held-back final (100 %) message.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/request.h"
#include "core/result.h"

namespace korvane::commands {

// The shared flag that a cancel command (or a newer statistics job) sets and a job polls.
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

std::string serialize_statistics_progress(std::uint64_t completed, std::uint64_t total);

// Lent by the statistics job to the block statistics for its whole run.
struct StatisticsProgressContext {
  CancelFlag cancel;
  ProgressThrottle throttle;  // last send = the moment the job's worker started
  ProgressChannel channel;
};

enum class AsaStage {
  Spectra,
  PeakDetection,
  PeakTracking,
  Significance,
  Grouping,
  Consolidation,
  Prioritization,
  Scoring,
  Presentation,
};
std::string_view asa_stage_text(AsaStage stage);

struct AsaBlockProgress {
  std::uint64_t completed = 0;
  std::uint64_t total = 0;
};

struct AsaProgress {
  std::string job_id;
  AsaStage stage = AsaStage::Spectra;
  std::uint8_t percent = 0;
  std::optional<AsaBlockProgress> blocks;
};

std::string serialize_asa_progress(const AsaProgress& progress);

// The sending state of one registered ASA job.
struct AsaProgressRelay {
  ProgressChannel channel;
  std::string job_id;
  ProgressThrottle throttle;  // no send before the first
  std::optional<AsaProgress> held_final;

  AsaProgressRelay(ProgressChannel ch, std::string id, MonotonicClock clock = steady_clock_source())
      : channel(std::move(ch)), job_id(std::move(id)), throttle(std::move(clock)) {}
};

// Holds a 100 % update back as the final message, drops a block update inside its pass that
// comes within 80 ms of the last send, sends everything else; a failed send is
// "ASA progress channel: {}".
Result<void> send_asa_progress(AsaProgressRelay& relay, AsaStage stage, std::uint8_t percent,
                               std::optional<AsaBlockProgress> blocks);
// Sends the held final message, if any, without the 80 ms rule.
Result<void> send_held_asa_final(AsaProgressRelay& relay);

}  // namespace korvane::commands
