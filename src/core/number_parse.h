// Strict decimal numbers as the text readers accept them (nothing may stand before or after; the
// caller trims):
//   parse_decimal: an optional "+" or "-", digits with an optional decimal point (".5" and "5."
//     count), an optional exponent ("e" or "E", optional sign, digits), or one of the words inf,
//     infinity and nan in any letter case. The point is the only decimal separator. Values beyond
//     the double range read as infinities, values below it as zero, as a correctly rounded parse
//     does.
//   parse_unsigned_decimal: an optional "+" and one or more ASCII digits, within 64 bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane {

std::optional<double> parse_decimal(std::string_view text);
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

}  // namespace korvane
