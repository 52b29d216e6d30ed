// Stage 3 of the ASA: every Stage 2 candidate of a channel followed block by block through the
// recording (the strongest bin near the candidate, whether the peak is present, its refined
// frequency), condensed into a track with presence, amplitude and frequency statistics.
//
// A tracker either keeps every point (the reply of the tracking command needs them) or only what
// the later stages read: the statistics, and the frequency jump test of Stage 4 made on the fly
// with the tracker's own resolution. The second form keeps memory to the present amplitudes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "recorder/asa/peak_detector.h"
#include "recorder/asa/progress.h"
#include "recorder/asa/spectra.h"

namespace korvane::asa {

struct PeakTrackerSettings {
  std::uint64_t search_radius_bins = 2;
  double min_peak_hold_fraction = 0.15;
  double min_background_ratio = 2.0;
};

// "Invalid ASA tracking settings" unless radius ≤ 32, 0 ≤ fraction ≤ 1 and 1 ≤ ratio ≤ 100.
Result<void> validate_peak_tracker_settings(const PeakTrackerSettings& s);

struct AsaTrackPoint {
  std::uint64_t block_index = 0;
  double time_seconds = 0.0;
  double amplitude = 0.0;
  std::optional<double> frequency_hz;  // present points only
  bool present = false;
};

struct AsaPeakTrack {
  AsaPeakCandidate candidate;
  std::vector<AsaTrackPoint> points;  // empty when the tracker kept no points
  std::uint64_t point_count = 0;
  std::uint64_t present_count = 0;
  double presence_percent = 0.0;
  std::optional<double> mean_amplitude;
  std::optional<double> min_amplitude;
  std::optional<double> max_amplitude;
  std::optional<double> amplitude_range;
  std::optional<double> amplitude_cv;
  std::optional<double> mean_frequency_hz;
  std::optional<double> min_frequency_hz;
  std::optional<double> max_frequency_hz;
  std::optional<double> frequency_drift_hz;
  std::optional<double> time_of_max_seconds;
  // Without points: the jump test made while tracking, and the resolution it used.
  std::optional<bool> tracked_frequency_jump;
  double tracked_jump_resolution_hz = 0.0;
};

struct AsaPeakTracking {
  std::uint16_t channel_index = 0;
  std::string unit;
  std::uint64_t block_count = 0;
  double frequency_resolution_hz = 0.0;
  PeakTrackerSettings settings;
  std::vector<AsaPeakTrack> tracks;  // one per candidate, ascending bin
};

// The frequency jump test: a present middle point of three whose refined frequency leaves both
// neighbours by more than one bin width while they agree within half a bin width.
class AsaJumpScanner {
 public:
  explicit AsaJumpScanner(double resolution_hz) : x_(resolution_hz) {}
  void add(bool present, const std::optional<double>& frequency_hz);
  bool found() const { return found_; }

 private:
  double x_;
  int run_ = 0;  // consecutive points with a refined frequency, at most 2 kept
  double f_ = 0.0, g_ = 0.0;
  bool found_ = false;
};
bool has_suspicious_frequency_jump(std::span<const AsaTrackPoint> points, double resolution_hz);

// The statistics of one track from its points (kept in the track).
AsaPeakTrack summarize_asa_track(const AsaPeakCandidate& candidate, std::vector<AsaTrackPoint> points);

// The running statistics of one candidate's present points, in block order.
struct AsaTrackStats {
  std::uint64_t points = 0;
  std::uint64_t present = 0;
  double amplitude_sum = 0.0;
  double amplitude_min = 0.0;
  double amplitude_max = 0.0;
  double max_for_time = 0.0;
  double time_of_max = 0.0;
  std::uint64_t frequency_count = 0;
  double frequency_sum = 0.0;
  double frequency_min = 0.0;
  double frequency_max = 0.0;
  std::vector<double> present_amplitudes;  // for the coefficient of variation

  void add(const AsaTrackPoint& p);
  // Fills the statistics of `track` (candidate and points are the caller's).
  void finish(AsaPeakTrack& track) const;
};

// The state of Stage 3 for one channel (never serialised).
struct AsaPeakTracker {
  struct Candidate {
    AsaPeakCandidate candidate;
    std::uint64_t lo = 0, hi = 0;  // search window, inclusive
    AsaTrackStats stats;
    std::vector<AsaTrackPoint> points;  // when points are kept
    AsaJumpScanner jump{0.0};           // when they are not
  };
  std::uint16_t channel_index = 0;
  std::string unit;
  std::vector<double> frequencies_hz;
  std::vector<std::uint8_t> in_band;
  std::vector<Candidate> candidates;
  double frequency_resolution_hz = 0.0;
  double band_low_hz = 0.0;
  double band_high_hz = 0.0;
  PeakTrackerSettings settings;
  std::uint64_t blocks_added = 0;
  bool keep_points = true;
};

Result<AsaPeakTracker> new_asa_peak_tracker(const AsaChannelSpectra& spectra, const AsaPeakDetection& detection,
                                            const PeakTrackerSettings& settings, bool keep_points = true);
// One block's amplitude spectrum (one value per bin, 0 outside the band) at time `time_seconds`.
Result<void> add_asa_tracking_block(AsaPeakTracker& tracker, std::span<const double> amplitudes, double time_seconds,
                                    const AsaProgressContext& ctx);
// The bins whose block amplitudes add_asa_tracking_block reads (the candidates' search windows),
// in ascending order: the rest of a block's spectrum may as well be 0.
std::vector<std::uint64_t> asa_tracker_bins(const AsaPeakTracker& tracker);
Result<AsaPeakTracking> finish_asa_tracks(AsaPeakTracker&& tracker, const AsaProgressContext& ctx);

}  // namespace korvane::asa
