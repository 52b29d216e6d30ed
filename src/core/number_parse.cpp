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
[[gnu::always_inline]] inline const char* read_digits(const char* q, const char* end, std::uint64_t& mantissa) {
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

// The digits of a number as read: [body, end) without its sign, the value of its significant
// digits (exact when there are at most 19 of them) and its decimal exponent.
struct Decimal {
  const char* body;
  const char* end;
  std::uint64_t mantissa;
  std::ptrdiff_t significant;  // digits from the first that is not 0 (at least: 0 when all are)
  std::int64_t exponent;       // the value is mantissa × 10^exponent
};

constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The value of `d`, correctly rounded; false when it lies beyond the double range (`value` is
// then the infinity it rounds to).
bool decimal_value(const Decimal& d, double& value) {
  const std::int64_t e10 = d.exponent;
  if (d.significant == 0) {
    value = 0;
    return true;
  }
  if (d.significant <= 19) {
    // A mantissa up to 2^53 and a power of ten up to 10^22 are exact: one correctly rounded
    // operation on them is the nearest double. Everything else goes to from_chars.
    if (d.mantissa <= (std::uint64_t{1} << 53) && e10 >= -22 && e10 <= 22) {
      value =
          e10 >= 0 ? static_cast<double>(d.mantissa) * kPowers[e10] : static_cast<double>(d.mantissa) / kPowers[-e10];
      return true;
    }
  }
  const auto res = std::from_chars(d.body, d.end, value, std::chars_format::general);
  if (res.ec != std::errc::result_out_of_range) return true;
  if (leading_exponent(std::string_view(d.body, static_cast<std::size_t>(d.end - d.body))) > 0) {
    value = std::numeric_limits<double>::infinity();
    return false;
  }
  value = 0;
  return true;
}

// Counts the zeros (and a point among them) before the first significant digit of `body`.
std::ptrdiff_t leading_zero_digits(const char* body, const char* end) {
  std::ptrdiff_t zeros = 0;
  for (; body != end && (*body == '0' || *body == '.'); ++body) zeros += *body == '0';
  return zeros;
}

}  // namespace

namespace {

// The exponent part at q (after the digits), when there is one: "e" or "E", an optional sign,
// digits (saturating far beyond any double's range). Returns where it ends, or nullptr when it
// has no digits.
const char* read_exponent(const char* q, const char* end, int& exponent) {
  exponent = 0;
  if (q == end || (*q != 'e' && *q != 'E')) return q;
  ++q;
  bool negative = false;
  if (q != end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  const char* const digits = q;
  for (; q != end && is_digit(*q); ++q) {
    if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
  }
  if (q == digits) return nullptr;
  if (negative) exponent = -exponent;
  return q;
}

// The value of the number whose `digits` digits (a point may stand among them) are
// [body, digits_end) and whose exponent part ends at `end`; false beyond the double range.
bool number_value(const char* body, const char* digits_end, const char* end, std::uint64_t mantissa,
                  std::ptrdiff_t digits, std::ptrdiff_t fraction_digits, int exponent, double& value) {
  // With at most 19 digits the mantissa is exact, and 0 only when every digit is.
  const std::ptrdiff_t significant = digits > 19     ? digits - leading_zero_digits(body, digits_end)
                                     : mantissa == 0 ? 0
                                                     : digits;
  return decimal_value({body, end, mantissa, significant, exponent - fraction_digits}, value);
}

}  // namespace

const char* parse_decimal_prefix(const char* begin, const char* end, double& value) {
  const char* q = begin;
  bool negative = false;
  if (q != end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  const char* const body = q;

  // One pass checks the grammar and gathers the digits (the mantissa wraps around past 19
  // significant digits; it is then not used).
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
  const char* const digits_end = q;
  int exponent = 0;
  q = read_exponent(q, end, exponent);
  if (!q) return nullptr;
  double v = 0;
  number_value(body, digits_end, q, mantissa, digits, fraction_digits, exponent, v);
  value = negative ? -v : v;
  return q;
}

const char* parse_json_number(const char* begin, const char* end, double& value) {
  const char* q = begin;
  const bool negative = q != end && *q == '-';
  if (negative) ++q;
  const char* const body = q;
  if (q == end || !is_digit(*q)) return nullptr;
  std::uint64_t mantissa = 0;
  q = *q == '0' ? q + 1 : read_digits(q, end, mantissa);  // no zeros before the integer's digits
  std::ptrdiff_t fraction_digits = 0;
  if (q != end && *q == '.') {
    const char* const fraction = ++q;
    q = read_digits(q, end, mantissa);
    fraction_digits = q - fraction;
    if (fraction_digits == 0) return nullptr;
  }
  const char* const digits_end = q;
  const std::ptrdiff_t digits = (digits_end - body) - (fraction_digits ? 1 : 0);
  int exponent = 0;
  q = read_exponent(q, end, exponent);
  if (!q) return nullptr;
  double v = 0;
  if (!number_value(body, digits_end, q, mantissa, digits, fraction_digits, exponent, v)) return nullptr;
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
