// Channel ordering of a merged measurement: time waveforms, then spectra, then other kinds; within
// a kind by physical channel number (none last), then by identifier. The physical channel number
// is read from the channel's `physicalChannel` metadata.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "readers/measurement.h"

namespace korvane::readers::txv {

// The `physicalChannel` metadata as a number; none when absent, malformed or 0.
std::optional<std::uint64_t> channel_physical_number(const MeasurementChannel& channel);

std::weak_ordering compare_measurement_channels(const MeasurementChannel& a, const MeasurementChannel& b);

// Stable sort by compare_measurement_channels.
void order_measurement_channels(std::vector<MeasurementChannel>& channels);

// The distinct physical channel numbers of the channels, ascending.
std::vector<std::uint64_t> physical_channel_numbers(std::span<const MeasurementChannel> channels);

}  // namespace korvane::readers::txv
