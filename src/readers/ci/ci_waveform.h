// Time-waveform and RPM-trend channels of an ATFX file: a time waveform is reduced for display to
// at most 20000 points by the min-max envelope, keeps its overall RMS over every sample, and is
// converted from g·s to mm/s; an RPM trend keeps every sample and starts at x = 0.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/metadata_map.h"
#include "readers/ci/ci_records.h"
#include "readers/ci/dat_decoding.h"

namespace korvane::readers::ci {

inline constexpr std::size_t kCiDisplayPoints = 20000;

// `kind` is "time" or "rpm"; `values` holds at least one sample.
CiMeasurementChannel build_ci_equidistant_channel(std::size_t channel_count, const std::string& name,
                                                  std::string_view kind, std::span<const float> values, double x_start,
                                                  double x_step, const std::string& x_unit, const std::string& y_unit,
                                                  std::optional<double> sample_rate, const MetadataMap& parameters,
                                                  const AtfxExternalComponent& component);

}  // namespace korvane::readers::ci
