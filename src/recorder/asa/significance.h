// Stage 4 of the ASA: the band's mean square shared out among a channel's tracked peaks (each
// in-band bin to the nearest candidate within a radius), and every peak's energy share,
// significance score (energy, presence, prominence, stability), frequency-jump flag and rank.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "recorder/asa/peak_tracker.h"
#include "recorder/asa/progress.h"
#include "recorder/asa/spectra.h"

namespace korvane::asa {

struct SignificanceSettings {
  std::uint64_t energy_radius_bins = 2;
  double energy_weight = 0.55;
  double presence_weight = 0.2;
  double prominence_weight = 0.15;
  double stability_weight = 0.1;
};

// Weights up to this keep every score finite (the weighted sum times 100 stays within an f64).
inline constexpr double kMaxSignificanceWeight = 1e300;

// "Invalid ASA significance settings" unless radius ≤ 32, every weight finite and not negative,
// and the weights' sum above 0; a weight above kMaxSignificanceWeight is refused with that text,
// the weight's key, its value and the limit.
Result<void> validate_significance_settings(const SignificanceSettings& s);

struct AsaSignificantPeak {
  std::uint64_t rank = 0;
  std::uint64_t bin_index = 0;
  double frequency_hz = 0.0;
  double peak_hold = 0.0;
  std::optional<double> kpa;
  double prominence_db = 0.0;
  double presence_percent = 0.0;
  std::optional<double> amplitude_cv;
  std::uint64_t energy_first_bin = 0;
  std::uint64_t energy_last_bin = 0;
  double band_mean_square = 0.0;
  double band_rms = 0.0;
  double energy_percent = 0.0;
  double significance_score = 0.0;
  bool suspicious_frequency_jump = false;
};

struct AsaSignificance {
  std::uint16_t channel_index = 0;
  std::string unit;
  double band_low_hz = 0.0;
  double band_high_hz = 0.0;
  double band_rms = 0.0;
  double total_band_mean_square = 0.0;
  double assigned_mean_square = 0.0;
  double residual_mean_square = 0.0;
  double assigned_energy_percent = 0.0;
  double residual_energy_percent = 0.0;
  std::uint64_t peak_count = 0;  // the number of peaks
  SignificanceSettings settings;
  std::vector<AsaSignificantPeak> peaks;  // rank order
};

Result<AsaSignificance> compute_asa_significance(const AsaChannelSpectra& spectra, const AsaPeakTracking& tracking,
                                                 const SignificanceSettings& settings, const AsaProgressContext& ctx);

}  // namespace korvane::asa
