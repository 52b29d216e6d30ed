// Block statistics of an AVV-711 recording: the data channels cut into blocks of `blockFrames`
// frames every `stepFrames` frames (the last block ending at the last frame); for each block the
// RMS, peak, crest factor and kurtosis of every channel as recorded and, in the A/V/D variant,
// converted to acceleration, velocity and displacement, plus the block's mean RPM from the
// tachometer. The A/V/D variant reports progress and polls its cancel flag between blocks.
// Blocks are computed side by side on every core; their rows, progress points and failures are
// taken up in block order. The recording is opened once and held for the whole run; a file whose
// size or modification time changes meanwhile fails with "WAV changed during statistics
// analysis; reopen the recording".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/job_control.h"
#include "core/json_writer.h"
#include "core/result.h"

namespace korvane::recorder {

inline constexpr std::uint64_t kMaxStatisticsBlocks = 100000;
inline constexpr std::uint64_t kMaxStatisticsSamples = 500000000;

// Lent by the statistics job to the block statistics for its whole run.
struct StatisticsProgressContext {
  CancelFlag cancel;
  ProgressThrottle throttle;  // last send = the moment the job's worker started
  ProgressSink send;          // one `StatisticsProgress` message
};

struct SignalStatistics {
  std::optional<double> rms;
  std::optional<double> peak;
  std::optional<double> crest_factor;
  std::optional<double> kurtosis;
  bool operator==(const SignalStatistics&) const = default;
};

struct BlockStatisticsRow {
  std::uint64_t start_frame = 0;
  double time_seconds = 0.0;
  std::optional<double> rpm;
  double rpm_coverage = 0.0;
  std::vector<SignalStatistics> channels;
  std::vector<SignalStatistics> a;
  std::vector<SignalStatistics> v;
  std::vector<SignalStatistics> d;
};

struct BlockStatisticsTable {
  std::uint64_t block_frames = 0;
  std::uint64_t step_frames = 0;
  double sample_rate_hz = 0.0;
  bool has_tacho = false;
  std::vector<std::string> channel_labels;
  std::vector<BlockStatisticsRow> rows;
};

// The time span between the two pulses of one valid RPM point, and its RPM.
struct RpmInterval {
  double start = 0.0;
  double end = 0.0;
  double rpm = 0.0;
};

Result<BlockStatisticsTable> read_avd_block_statistics(const std::string& path, std::uint64_t block_frames,
                                                       std::uint64_t step_frames, std::uint32_t pulses_per_revolution,
                                                       double integration_floor, StatisticsProgressContext& context);
// The same table as its JSON text (block_statistics_table_json of it), written while the
// blocks are computed, so that it is ready when the last block is.
Result<std::string> read_avd_block_statistics_json(const std::string& path, std::uint64_t block_frames,
                                                   std::uint64_t step_frames, std::uint32_t pulses_per_revolution,
                                                   double integration_floor, StatisticsProgressContext& context);
Result<BlockStatisticsTable> read_block_statistics(const std::string& path, std::uint64_t block_frames,
                                                   std::uint64_t step_frames, std::uint32_t pulses_per_revolution);

SignalStatistics compute_signal_statistics(std::span<const float> samples);
SignalStatistics compute_signal_statistics(std::span<const double> samples);

// The block's RPM (none below half coverage) and its coverage; moves `cursor` forward.
std::pair<std::optional<double>, double> average_block_rpm(std::span<const RpmInterval> intervals, std::size_t& cursor,
                                                           double t0, double t1);

// The `StatisticsProgress` message: {"completed":…,"total":…}.
std::string statistics_progress_json(std::uint64_t completed, std::uint64_t total);
// "Statistics cancelled" when the flag is set; otherwise sends {completed, total} unless it is a
// middle message within 80 ms of the last send.
Result<void> report_statistics_progress(StatisticsProgressContext& context, std::uint64_t completed,
                                        std::uint64_t total);

void write_json(JsonWriter& w, const BlockStatisticsTable& table);
std::string block_statistics_table_json(const BlockStatisticsTable& table);

}  // namespace korvane::recorder
