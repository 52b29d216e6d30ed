// Frequency analysis of one spectrum: the spectrum checks, significant peaks with their
// background and prominence, the running-speed (1X) estimate from a reference frequency and the
// spectrum's harmonics, and the classification of every significant peak against that 1X.
// Also the settings record and its clamps.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace korvane::analysis {

struct FrequencyAnalysisSettings {
  double global_threshold_ratio = 0.01;
  double min_prominence_ratio = 0.005;
  double harmonic_candidate_threshold_ratio = 0.002;
  double harmonic_classification_tolerance_bins = 0.75;
  std::uint64_t prominence_half_window_bins = 10;
  std::uint64_t prominence_guard_bins = 2;
  std::uint64_t separation_bins = 3;
  bool operator==(const FrequencyAnalysisSettings&) const = default;
};

// The values the analysis works with: ratios in [0, 1], tolerance in [0.1, 2], half window in
// [1, 200], guard below the half window, separation at most 100.
FrequencyAnalysisSettings effective_settings(const FrequencyAnalysisSettings& s);

struct RotationEstimate {
  std::optional<double> input_frequency_hz;
  std::optional<double> input_rpm;
  std::optional<double> resolved_frequency_hz;
  std::optional<double> resolved_rpm;
  std::string method = "unavailable";      // measured, harmonic_fit, peak_interpolation, entered, unavailable
  std::string confidence = "unavailable";  // reference, high, medium, low, unavailable
  std::vector<std::uint64_t> harmonic_orders;
  std::optional<double> fit_error_percent;
  std::optional<std::uint64_t> interpolation_peak_index;
};

struct SignificantPeak {
  std::string id;
  std::uint64_t index = 0;
  double frequency_hz = 0;
  double amplitude = 0;
  double background = 0;
  double prominence = 0;
  std::optional<double> order;
  std::string classification;  // harmonic, sub_synchronous, fractional, non_synchronous, unclassified
  std::optional<std::string> relation;
  std::optional<double> deviation_percent;
};

struct FrequencyAnalysisResult {
  double frequency_step_hz = 0;
  double max_amplitude = 0;
  std::uint64_t local_candidate_count = 0;
  RotationEstimate rotation;
  std::vector<SignificantPeak> significant_peaks;
  FrequencyAnalysisSettings config;
};

// Working records of the analysis, exposed for the tests of its steps.
struct LocalCandidate {
  std::uint64_t index = 0;
  double frequency = 0;
  double amplitude = 0;
};

struct PreparedSpectrum {
  std::vector<double> frequencies;  // as received
  std::vector<double> amplitudes;   // |amplitude|, 0 where not finite
  double df = 0;
  double max_amplitude = 0;  // over the lines above 0 Hz
  std::vector<LocalCandidate> candidates;
};

struct ProminentPeak {
  std::uint64_t index = 0;
  double frequency = 0;
  double amplitude = 0;
  double background = 0;
  double prominence = 0;
};

struct HarmonicMatch {
  std::uint64_t order = 0;
  std::uint64_t index = 0;
  double frequency = 0;
  double amplitude = 0;
};

// A double as an unsigned count: NaN and negative values give 0, values beyond the range the
// largest count; otherwise the integer part.
std::uint64_t saturating_count(double v);

// The median as this analysis defines it (mean of the two middle values for an even count);
// reorders `values`. 0 for none.
double median_of(std::span<double> values);

// Checks the arrays and prepares the spectrum; fails with the user-facing message.
Result<PreparedSpectrum> prepare_spectrum(std::vector<double> frequencies, std::span<const double> amplitudes);

std::vector<ProminentPeak> select_significant_peaks(const PreparedSpectrum& spectrum,
                                                    const FrequencyAnalysisSettings& effective);

// For orders 1..highest_order, the candidate nearest m × f0 within `tolerance`. `candidates` are in
// non-decreasing frequency.
std::vector<HarmonicMatch> match_harmonics(std::span<const LocalCandidate> candidates, double f0,
                                           std::uint64_t highest_order, double tolerance);

RotationEstimate estimate_rotation(std::optional<double> reference, std::string_view rotation_status,
                                   const PreparedSpectrum& spectrum, const FrequencyAnalysisSettings& effective);

std::vector<SignificantPeak> classify_significant_peaks(std::span<const ProminentPeak> peaks,
                                                        std::optional<double> one_x, double df, double tolerance_bins);

Result<FrequencyAnalysisResult> analyze_frequency_spectrum(std::vector<double> frequency_hz,
                                                           std::span<const double> amplitude,
                                                           std::optional<double> reference_frequency_hz,
                                                           std::string_view rotation_status,
                                                           const std::optional<FrequencyAnalysisSettings>& settings);

}  // namespace korvane::analysis
