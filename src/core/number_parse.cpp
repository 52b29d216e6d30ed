#include "core/number_parse.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include "core/text.h"

namespace korvane {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal exponent of the leading significant digit of a well-formed number (saturating),
// used only to tell an overflow from an underflow when the parse reports a range error.
std::int64_t leading_exponent(std::string_view s) {
  std::int64_t int_digits = 0;     // significant digits before the point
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
      if (s[i] == '0')
        ++leading_zeros;
      else
        seen = true;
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

static_assert(std::endian::native == std::endian::little, "characters are read into words low byte first");

// The value of eight digit characters, the first in the lowest byte.
std::uint32_t eight_digits_value(std::uint64_t chars) {
  std::uint64_t v = chars - 0x3030303030303030;
  v = v * 10 + (v >> 8);  // pairs of digits
  v = ((v & 0x000000FF000000FF) * 0x000F424000000064 + ((v >> 16) & 0x000000FF000000FF) * 0x0000271000000001) >> 32;
  return static_cast<std::uint32_t>(v);
}

// Reads the digits at q into `mantissa` (which wraps around past 19 digits) and returns where
// they end; eight at a time while eight bytes remain.
const char* read_digits(const char* q, const char* end, std::uint64_t& mantissa) {
  static constexpr std::uint64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  while (end - q >= 8) {
    std::uint64_t chars;
    std::memcpy(&chars, q, sizeof chars);
    // The high bit of every byte that is no digit (byte - '0' not below 10); a borrow or carry
    // runs only into later bytes, so the lowest one marked is the first non-digit.
    const std::uint64_t less = chars - 0x3030303030303030;
    const std::uint64_t marks = (less | (less + 0x7676767676767676)) & 0x8080808080808080;
    const int count = marks ? std::countr_zero(marks) / 8 : 8;
    if (count == 0) return q;
    if (count < 8) {
      const int shift = 8 * (8 - count);  // the digits last, '0's before them
      chars = chars << shift | (0x3030303030303030 >> (64 - shift));
    }
    mantissa = mantissa * kScale[count] + eight_digits_value(chars);
    q += count;
    if (count < 8) return q;
  }
  for (; q != end && is_digit(*q); ++q) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*q - '0');
  return q;
}

}  // namespace

const char* parse_decimal_prefix(const char* begin, const char* end, double& value) {
  const char* q = begin;
  bool negative = false;
  if (q != end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  const char* const body = q;

  // One pass checks the grammar and gathers the digits, so that the common short number is
  // converted exactly without the general parse: a mantissa of at most 19 digits below 2^53
  // scaled by a power of ten up to 10^22 is one correctly rounded operation on exact values.
  // (With more digits the mantissa wraps around; it is then not used.)
  std::uint64_t mantissa = 0;
  q = read_digits(q, end, mantissa);
  const std::ptrdiff_t integer_digits = q - body;
  std::ptrdiff_t fraction_digits = 0;
  if (q != end && *q == '.') {
    const char* const fraction = ++q;
    q = read_digits(q, end, mantissa);
    fraction_digits = q - fraction;
  }
  const std::ptrdiff_t digits = integer_digits + fraction_digits;
  if (digits == 0) return nullptr;
  int exponent = 0;
  if (q != end && (*q == 'e' || *q == 'E')) {
    ++q;
    bool negative_exponent = false;
    if (q != end && (*q == '+' || *q == '-')) negative_exponent = *q++ == '-';
    const char* const exponent_digits = q;
    for (; q != end && is_digit(*q); ++q) {
      if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
    }
    if (q == exponent_digits) return nullptr;
    if (negative_exponent) exponent = -exponent;
  }

  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const std::ptrdiff_t e10 = exponent - fraction_digits;
  double v = 0;
  if (digits <= 19 && mantissa <= (std::uint64_t{1} << 53) && e10 >= -22 && e10 <= 22) {
    const double m = static_cast<double>(mantissa);
    v = e10 < 0 ? m / kPowers[-e10] : m * kPowers[e10];
  } else {
    const auto res = std::from_chars(body, q, v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
      v = leading_exponent(std::string_view(body, static_cast<std::size_t>(q - body))) > 0
              ? std::numeric_limits<double>::infinity()
              : 0.0;
    } else if (res.ec != std::errc() || res.ptr != q) {
      return nullptr;
    }
  }
  value = negative ? -v : v;
  return q;
}

std::optional<double> parse_decimal(std::string_view text) {
  const char* const end = text.data() + text.size();
  double v;
  if (parse_decimal_prefix(text.data(), end, v) == end) return v;

  std::string_view body = text;
  const bool negative = !body.empty() && body[0] == '-';
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  if (ascii_iequals(body, "inf") || ascii_iequals(body, "infinity"))
    v = std::numeric_limits<double>::infinity();
  else if (ascii_iequals(body, "nan"))
    v = std::numeric_limits<double>::quiet_NaN();
  else
    return std::nullopt;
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
