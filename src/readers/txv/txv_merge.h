// Companion-file merge: `read_txv_with_companions` reads the chosen TXV file and every other
// ".fft" file of its folder whose content identity (serial number and measurement time) matches,
// and returns one Measurement with all their channels in channel order, a name common to the
// files, merge metadata and the files' warnings. The chosen file never merges with itself, under
// any other spelling of its path or through a link.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "readers/measurement.h"

namespace korvane::readers::txv {

// Sort key of a merged file: class 0 with a spectrum, 1 with a time waveform, else 2; then its
// smallest physical channel number (none after every number).
struct MeasurementOrderKey {
  int kind = 2;
  std::optional<std::uint64_t> smallestPhysicalChannel;
};
MeasurementOrderKey measurement_order_key(const Measurement& measurement);
std::weak_ordering compare_order_keys(const MeasurementOrderKey& a, const MeasurementOrderKey& b);

Result<Measurement> read_txv_with_companions(const std::string& path);

}  // namespace korvane::readers::txv
