// Tachometer RPM of an AVV-711 recording: scans the whole tachometer channel for pulse
// candidates, drops isolated extra pulses between regular ones, gives one RPM point per interval
// between kept pulses (invalid where the interval disagrees with its neighbours) and, for
// display, reduces long trends to at most 20,000 points.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/json_writer.h"
#include "core/result.h"
#include "recorder/wav_reader.h"

namespace korvane::recorder {

inline constexpr std::size_t kMaxTachoCandidates = 5000000;
inline constexpr std::size_t kRpmPlotLimit = 20000;
inline constexpr std::size_t kRpmPlotBuckets = 5000;

struct RpmPoint {
  double time_seconds = 0.0;
  std::optional<double> rpm;
};

struct RpmResult {
  bool has_tacho = false;
  double sample_rate_hz = 0.0;
  double duration_seconds = 0.0;
  std::uint32_t pulses_per_revolution = 1;
  std::uint64_t detected_pulses = 0;
  std::uint64_t rejected_pulses = 0;
  std::uint64_t invalid_intervals = 0;
  std::uint64_t valid_intervals = 0;
  bool plot_decimated = false;
  std::vector<RpmPoint> points;
};

struct IntervalRpm {
  std::vector<RpmPoint> points;
  std::uint64_t invalid = 0;
  std::uint64_t valid = 0;
};

// Opens and probes the recording, then scans it; a recording whose size or modification time
// changes while it is read fails with "WAV changed during RPM analysis; reopen the recording".
Result<RpmResult> read_tacho_rpm(const std::string& path, std::uint32_t pulses_per_revolution, bool plot_decimation);
// The same scan of a recording that a statistics job holds open (its identity checks and message
// are the job's), never decimated.
Result<RpmResult> read_tacho_rpm_for_statistics(const OpenedRecording& recording, std::uint32_t pulses_per_revolution);

// Candidates in ascending order → kept pulses.
std::vector<double> reject_extra_pulses(std::span<const double> candidates);
IntervalRpm compute_interval_rpm(std::span<const double> kept, double sample_rate_hz,
                                 std::uint32_t pulses_per_revolution);
// The points to show, and whether they were reduced.
std::pair<std::vector<RpmPoint>, bool> decimate_rpm_points(std::span<const RpmPoint> points);

void write_json(JsonWriter& w, const RpmResult& r);
std::string rpm_result_json(const RpmResult& r);

}  // namespace korvane::recorder
