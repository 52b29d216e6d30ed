// One spectrum for the comparison of spectra: `read_comparison_spectrum` reads a file by the
// extension rule of the comparison metadata, takes the spectrum channel whose id the metadata
// listed ("ch1" for a plain spectrum CSV/TXT file) and returns its finite (frequency, amplitude)
// pairs with the largest frequency and the frequency step of all its stored frequencies.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/json_writer.h"
#include "core/result.h"
#include "readers/fft_csv.h"

namespace korvane::readers {

// A (frequency, amplitude) pair, the same as a plain spectrum file's point.
using ComparisonPoint = FftCsvPoint;

struct ComparisonSpectrum {
  std::string channelId;
  std::vector<ComparisonPoint> points;  // both values finite, in the channel's order
  std::optional<double> fmax;
  std::optional<double> df;
};

// The pairs of `x` and `y` whose values are both finite; fails when the lengths differ or no pair
// is left. fmax and df look at every frequency, also those whose amplitude was dropped.
Result<ComparisonSpectrum> build_comparison_spectrum(const std::string& channel_id, std::span<const double> x,
                                                     std::span<const double> y);
Result<ComparisonSpectrum> read_comparison_spectrum(const std::string& path, const std::string& channel_id);

// {"channelId":…,"points":[[f,a],…],"fmax":…,"df":…}, absent values left out.
void write_json(JsonWriter& w, const ComparisonSpectrum& spectrum);
std::string comparison_spectrum_json(const ComparisonSpectrum& spectrum);

}  // namespace korvane::readers
