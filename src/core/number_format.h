// Number and text formatting shared by every message and record writer.
//   format_double:  "{}" of a double: shortest round-trip digits, never an exponent,
//                   no decimal point when whole ("1000", "-0", "0.1"); "NaN", "inf", "-inf".
//   format_float:   the same for a float's own shortest digits (0.1f gives "0.1").
//   format_fixed:   "{:.N}" of a double: exact fixed-point with N decimals (ties to even).
//   format_ryu:     the JSON reader's description of a float ("5.0", "1e23", "1.8446744073709552e19").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

std::string format_double(double v);
void append_double(std::string& out, double v);
// "{}" of a float: the shortest digits that read back to the same float, placed as format_double.
std::string format_float(float v);
std::string format_fixed(double v, int decimals);
void append_fixed(std::string& out, double v, int decimals);
std::string format_ryu(double v);
void append_u64(std::string& out, std::uint64_t v);
void append_i64(std::string& out, std::int64_t v);

// Zero-padded decimal ("{:02}", "{:04}") and upper-case hexadecimal ("{:04X}").
std::string format_padded(std::uint64_t v, int width);
std::string format_hex_upper(std::uint64_t v, int width);

}  // namespace korvane
