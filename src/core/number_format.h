// Number and text formatting shared by every message and record writer.
//   format_double:  "{}" of a double: shortest round-trip digits, never an exponent,
//                   no decimal point when whole ("1000", "-0", "0.1"); "NaN", "inf", "-inf".
//   format_float:   the same for a float's own shortest digits (0.1f gives "0.1").
//   format_fixed:   "{:.N}" of a double: exact fixed-point with N decimals (ties to even).
//   format_ryu:     the JSON reader's description of a float ("5.0", "1e23", "1.8446744073709552e19").
//   put_shortest:   a double's shortest round-trip text exactly as std::to_chars writes it ("1e+23"),
//                   into a buffer, for the JSON writer.
#pragma once

#include <cstddef>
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

// The longest text put_shortest writes ("-2.2250738585072014e-308").
inline constexpr std::size_t kShortestBound = 24;
// The shortest round-trip text of a finite `v` exactly as std::to_chars writes it (the shorter of
// the fixed and the scientific form, fixed on a tie), written at `p`, whose room [p, limit) holds
// at least kShortestBound bytes; returns its end. Where 32 bytes are free the common number is
// written with stores of fixed size, which may also write the bytes after its end.
char* put_shortest(char* p, const char* limit, double v);

// Zero-padded decimal ("{:02}", "{:04}") and upper-case hexadecimal ("{:04X}").
std::string format_padded(std::uint64_t v, int width);
std::string format_hex_upper(std::uint64_t v, int width);

}  // namespace korvane
