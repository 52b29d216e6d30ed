#include "core/number_parse.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "core/text.h"

namespace korvane {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal exponent of the leading significant digit of a well-formed number (saturating),
// used only to tell an overflow from an underflow when the parse reports a range error.
std::int64_t leading_exponent(std::string_view s) {
  std::int64_t int_digits = 0;  // significant digits before the point
  std::int64_t leading_zeros = 0;  // zeros after the point before the first significant digit
  bool seen = false;
  size_t i = 0;
  for (; i < s.size() && is_digit(s[i]); ++i) {
    if (s[i] != '0') seen = true;
    if (seen) ++int_digits;
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && is_digit(s[i]); ++i) {
      if (seen) continue;
      if (s[i] == '0') ++leading_zeros;
      else seen = true;
    }
  }
  std::int64_t exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool neg = false;
    if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
    for (; i < s.size(); ++i) {
      if (exp < 1'000'000'000) exp = exp * 10 + (s[i] - '0');
    }
    if (neg) exp = -exp;
  }
  return (int_digits > 0 ? int_digits - 1 : -leading_zeros - 1) + exp;
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::string_view body = text.substr(i);
  if (body.empty()) return std::nullopt;

  if (!is_digit(body[0]) && body[0] != '.') {
    double v;
    if (ascii_iequals(body, "inf") || ascii_iequals(body, "infinity")) v = std::numeric_limits<double>::infinity();
    else if (ascii_iequals(body, "nan")) v = std::numeric_limits<double>::quiet_NaN();
    else return std::nullopt;
    return negative ? -v : v;
  }

  // One pass checks the grammar and gathers the significant digits, so that the common short
  // number is converted exactly without the general parse: a mantissa below 2^53 scaled by a
  // power of ten up to 10^22 is one correctly rounded operation on exact values.
  size_t k = 0;
  size_t mantissa_digits = 0;
  std::uint64_t mantissa = 0;
  int significant = 0;  // digits gathered into `mantissa` (leading zeros skipped)
  int scale = 0;        // decimal exponent of the mantissa's last digit, before the exponent part
  bool exact = true;    // every significant digit is in `mantissa`
  const auto take_digit = [&](char c, bool fraction) {
    ++mantissa_digits;
    if (significant == 0 && c == '0') {
      if (fraction) --scale;
      return;
    }
    if (significant < 19) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      ++significant;
      if (fraction) --scale;
    } else {
      exact = false;
    }
  };
  while (k < body.size() && is_digit(body[k])) take_digit(body[k++], false);
  if (k < body.size() && body[k] == '.') {
    ++k;
    while (k < body.size() && is_digit(body[k])) take_digit(body[k++], true);
  }
  if (mantissa_digits == 0) return std::nullopt;
  int exponent = 0;
  if (k < body.size() && (body[k] == 'e' || body[k] == 'E')) {
    ++k;
    bool negative_exponent = false;
    if (k < body.size() && (body[k] == '+' || body[k] == '-')) negative_exponent = body[k++] == '-';
    size_t exp_digits = 0;
    while (k < body.size() && is_digit(body[k])) {
      if (exponent < 100000) exponent = exponent * 10 + (body[k] - '0');
      ++k, ++exp_digits;
    }
    if (exp_digits == 0) return std::nullopt;
    if (negative_exponent) exponent = -exponent;
  }
  if (k != body.size()) return std::nullopt;

  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const int e10 = scale + exponent;
  if (exact && mantissa <= (std::uint64_t{1} << 53) && e10 >= -22 && e10 <= 22) {
    const double m = static_cast<double>(mantissa);
    const double v = e10 < 0 ? m / kPowers[-e10] : m * kPowers[e10];
    return negative ? -v : v;
  }

  double v = 0;
  const auto res = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    v = leading_exponent(body) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (res.ec != std::errc() || res.ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char ch : s) {
    if (!is_digit(ch)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(ch - '0');
    if (v > (UINT64_MAX - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

}  // namespace korvane
