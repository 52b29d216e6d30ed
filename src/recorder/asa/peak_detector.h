// Stage 2 of the ASA: the peaks of a channel's peak-hold spectrum that rise above their median
// local background inside the band, with a log-parabolic frequency between bins, thinned out so
// that no two retained peaks lie within the merge distance. Also the detector's settings record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "recorder/asa/progress.h"
#include "recorder/asa/spectra.h"

namespace korvane::asa {

struct PeakDetectorSettings {
  double min_prominence_db = 6.0;
  double min_relative_amplitude = 0.01;
  std::uint64_t background_radius_bins = 24;
  std::uint64_t guard_bins = 2;
  std::uint64_t merge_distance_bins = 2;
};

Result<void> validate_peak_detector_settings(const PeakDetectorSettings& s);

struct AsaPeakCandidate {
  std::uint64_t bin_index = 0;
  double bin_frequency_hz = 0.0;
  double interpolated_frequency_hz = 0.0;
  double peak_hold = 0.0;
  double linear_average = 0.0;
  double power_average = 0.0;
  std::optional<double> kpa;
  double local_background = 0.0;
  double prominence_db = 0.0;
  double relative_amplitude = 0.0;
};

struct AsaPeakDetection {
  std::uint16_t channel_index = 0;
  std::string unit;
  PeakDetectorSettings settings;
  std::vector<AsaPeakCandidate> candidates;  // ascending bin
};

// The offset δ (−0.5 to 0.5 bins) of the log-parabola through three positive levels around a
// maximum b, or none when a level is not positive or the parabola does not open downwards.
std::optional<double> log_parabolic_offset(double a, double b, double c);

// Stage 2 for one channel. With a context the cancel flag is checked (at entry, every 256 bins
// of the scan and before each candidate of the merge); without one it is never looked at.
Result<AsaPeakDetection> detect_asa_peaks(const AsaChannelSpectra& spectra, const PeakDetectorSettings& settings,
                                          const AsaProgressContext* ctx);

}  // namespace korvane::asa
