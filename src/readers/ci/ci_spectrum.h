// Autopower spectrum channels of an ATFX file: power values become amplitudes by the square root,
// g·s values become mm/s, the amplitude scaling and the comparison quantity are read from the
// parameters, and the overall RMS is computed for RMS-scaled power spectra taken with a window of
// known equivalent noise bandwidth (Hann 1.5, rectangular 1.0). Every value stays a point.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/metadata_map.h"
#include "readers/ci/ci_records.h"
#include "readers/ci/dat_decoding.h"

namespace korvane::readers::ci {

// `values` holds at least one value; appends at most one warning.
CiMeasurementChannel build_ci_aps_channel(std::size_t channel_count, const std::string& name,
                                          const std::optional<std::string>& quantity_name,
                                          std::span<const float> values, double x_start, double x_step,
                                          const std::string& x_unit, const std::string& y_unit,
                                          std::optional<double> sample_rate, const MetadataMap& parameters,
                                          const AtfxExternalComponent& component, std::vector<std::string>& warnings);

// floor(n · 225 / 256), at least 1 and at most n: the analysis lines of an n-point spectrum.
std::uint64_t ci_analysis_lines(std::uint64_t n);
// The sum, in index order, of max(v, 0) over the first `lines` values (NaN counts as 0).
double ci_positive_power_sum(std::span<const float> values, std::uint64_t lines);

}  // namespace korvane::readers::ci
