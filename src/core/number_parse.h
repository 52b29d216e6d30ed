// Strict decimal numbers as the text readers accept them (nothing may stand before or after; the
// caller trims):
//   parse_decimal: an optional "+" or "-", digits with an optional decimal point (".5" and "5."
//     count), an optional exponent ("e" or "E", optional sign, digits), or one of the words inf,
//     infinity and nan in any letter case. The point is the only decimal separator. Values beyond
//     the double range read as infinities, values below it as zero, as a correctly rounded parse
//     does.
//   parse_json_number: a number of JSON's own grammar (an optional "-", no zeros before an
//     integer's digits, digits on both sides of a point, an optional exponent) as a correctly
//     rounded double.
//   parse_unsigned_decimal: an optional "+" and one or more ASCII digits, within 64 bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane {

std::optional<double> parse_decimal(std::string_view text);
// The longest number (without the words) at [begin, end) that parse_decimal would read the same:
// sets `value` and returns where the number ends, or returns nullptr when there is none or its
// exponent has no digits. For readers that find the end of a field as they read it: a number
// that ends where its field does is read exactly as parse_decimal reads the field.
const char* parse_decimal_prefix(const char* begin, const char* end, double& value);
// The JSON number at [begin, end): sets `value` and returns where the number ends, or returns
// nullptr when no JSON number begins there or it lies beyond the double range (it would round
// to an infinity). One too small for a double reads as a zero of its sign. What follows the
// number is the caller's to check ("01" reads as the 0).
const char* parse_json_number(const char* begin, const char* end, double& value);
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

}  // namespace korvane
