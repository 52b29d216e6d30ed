// Channel numbers in Crystal Instruments signal names: the indexed form "Prefix(ChN)" used to pair
// Block and BlockWin waveforms, and the first non-zero number after "ch" anywhere in a name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane::readers::ci {

// N of "{prefix}(ch{N})" (trimmed, ASCII case ignored, N one or more digits below 2^64).
std::optional<std::uint64_t> parse_indexed_name(std::string_view name, std::string_view prefix);
// The first non-zero digit run that follows "ch" (ASCII case ignored); none when a run does not
// fit in 64 bits or there is no such run.
std::optional<std::uint64_t> parse_ci_channel_number(std::string_view name);

}  // namespace korvane::readers::ci
