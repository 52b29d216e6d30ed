// Pieces the Crystal Instruments builders share: the case-insensitive parameter lookup, the copy
// of the known ATFX parameters into channel metadata, the g·s (g-seconds) unit test, the DAT
// location keys of a component, and the overall RMS of finite samples.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/metadata_map.h"
#include "readers/ci/dat_decoding.h"

namespace korvane::readers::ci {

// Factor from g·s to mm/s.
inline constexpr double kGSecondsToMmPerS = 9807.0;

// The value of the first parameter, in key order, whose name equals `name` ignoring ASCII case.
std::optional<std::string> find_ci_parameter(const MetadataMap& parameters, std::string_view name);
// Copies the eleven known parameters that are present, under their own spelling.
void copy_ci_parameters(const MetadataMap& parameters, MetadataMap& metadata);
// Trimmed, ASCII lower-cased, blanks removed, "·" as "*": "gs" or "g*s".
bool is_g_seconds_unit(std::string_view unit);
// atfxDataType, datOffset (saturating), datInitialOffset, datValueOffset, datBlockSize,
// datValuesPerBlock.
void write_dat_location_keys(const AtfxExternalComponent& component, MetadataMap& metadata);
// sqrt(sum of squares / count) over the finite samples, in index order; none without any.
std::optional<double> finite_rms(std::span<const float> samples);
// The same over a series handed over in pieces, in order.
class FiniteRms {
 public:
  void add(std::span<const float> samples);
  std::optional<double> value() const;

 private:
  double sum_ = 0;
  std::uint64_t count_ = 0;
};

}  // namespace korvane::readers::ci
