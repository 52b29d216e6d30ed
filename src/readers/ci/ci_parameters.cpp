/*
 * Holds the lookups and conversions that the channel and reading builders have in common. The
 * parameter copy rests on the case-insensitive lookup, and finite_rms is the one-piece use of
 * FiniteRms, so both ways of feeding samples give the same sum.
 */
#include "readers/ci/ci_parameters.h"

#include <cmath>
#include <cstdint>

#include "core/text.h"

namespace korvane::readers::ci {

std::optional<std::string> find_ci_parameter(const MetadataMap& parameters, std::string_view name) {
  // A scan instead of a map lookup, because the keys keep the case they had in the document.
  for (const auto& [key, value] : parameters)
    if (ascii_iequals(key, name)) return value;
  return std::nullopt;
}

void copy_ci_parameters(const MetadataMap& parameters, MetadataMap& metadata) {
  static constexpr const char* kNames[] = {"nvh_type",        "amplitude scaling",        "spectrum format",
                                           "window type",     "window correction mode",   "spectrum average mode",
                                           "averaging mode",  "energy correction factor", "amplitude correction factor",
                                           "_CI_sample rate", "number of averages"};
  // A parameter that is present replaces any value the metadata already has under that name; an
  // absent one changes nothing.
  for (const char* name : kNames)
    if (auto v = find_ci_parameter(parameters, name)) metadata[name] = std::move(*v);
}

bool is_g_seconds_unit(std::string_view unit) {
  const std::string lowered = ascii_lower(trim_unicode(unit));
  std::string s;
  for (size_t i = 0; i < lowered.size(); ++i) {
    if (lowered[i] == ' ') continue;
    // These two bytes are "·" in UTF-8; the extra step skips the second one. "G · s" becomes
    // "g*s".
    if (lowered.compare(i, 2, "\xC2\xB7") == 0) {
      s += '*';
      ++i;
      continue;
    }
    s += lowered[i];
  }
  return s == "gs" || s == "g*s";
}

void write_dat_location_keys(const AtfxExternalComponent& c, MetadataMap& metadata) {
  std::uint64_t offset;
  // A sum past 64 bits is written as the largest value instead of a small wrapped one.
  if (__builtin_add_overflow(c.inioffset, c.valoffsets, &offset)) offset = UINT64_MAX;
  metadata["atfxDataType"] = c.datatype;
  metadata["datOffset"] = std::to_string(offset);
  metadata["datInitialOffset"] = std::to_string(c.inioffset);
  metadata["datValueOffset"] = std::to_string(c.valoffsets);
  metadata["datBlockSize"] = std::to_string(c.blocksize);
  metadata["datValuesPerBlock"] = std::to_string(c.valperblock);
}

std::optional<double> finite_rms(std::span<const float> samples) {
  FiniteRms rms;
  rms.add(samples);
  return rms.value();
}

void FiniteRms::add(std::span<const float> samples) {
  for (const float s : samples) {
    if (!std::isfinite(s)) continue;
    // Squared as double, since the square of a large float would overflow float. The samples 3,
    // NaN, 4 give sqrt(25 / 2).
    const double d = s;
    sum_ += d * d;
    ++count_;
  }
}

std::optional<double> FiniteRms::value() const {
  if (count_ == 0) return std::nullopt;
  return std::sqrt(sum_ / static_cast<double>(count_));
}

}  // namespace korvane::readers::ci
