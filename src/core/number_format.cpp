#include "core/number_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace korvane {
namespace {

// The shortest round-trip digits of a finite, non-zero |v| and its decimal exponent:
// |v| = d1.d2d3... × 10^exp10.
struct Digits {
  char digits[24];
  int count = 0;
  int exp10 = 0;
};

template <typename T>
Digits shortest_digits(T v) {
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  Digits d;
  const char* p = buf;
  for (; p < res.ptr && *p != 'e'; ++p) {
    if (*p != '.') d.digits[d.count++] = *p;
  }
  int e = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, e);
  d.exp10 = e;
  // Trailing zeros never appear in shortest form except for a lone "0".
  return d;
}

bool append_non_finite(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

// Shortest round-trip digits placed without an exponent.
template <typename T>
void append_positional(std::string& out, T v) {
  if (append_non_finite(out, static_cast<double>(v))) return;
  if (std::signbit(v)) out += '-';
  if (v == 0) {
    out += '0';
    return;
  }
  Digits d = shortest_digits(v);
  int point = d.exp10 + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out.append(d.digits, static_cast<size_t>(d.count));
  } else if (point >= d.count) {
    out.append(d.digits, static_cast<size_t>(d.count));
    out.append(static_cast<size_t>(point - d.count), '0');
  } else {
    out.append(d.digits, static_cast<size_t>(point));
    out += '.';
    out.append(d.digits + point, static_cast<size_t>(d.count - point));
  }
}

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr double kPowers10From8[] = {1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2, 1e3,
                                     1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14};

__extension__ typedef unsigned __int128 Bytes16;  // sixteen characters in one register
static_assert(std::endian::native == std::endian::little, "characters are packed into words low byte first");

// Every number below 10^4 as its four digit characters, the first in the lowest byte.
struct FourDigits {
  std::uint32_t chars[10000];
  constexpr FourDigits() : chars() {
    for (std::uint32_t i = 0; i < 10000; ++i) {
      chars[i] = (0x30 + i / 1000) | (0x30 + i / 100 % 10) << 8 | (0x30 + i / 10 % 10) << 16 | (0x30 + i % 10) << 24;
    }
  }
};
constexpr FourDigits kFourDigits;

// The eight decimal digits of v < 10^8, zero-padded, as eight characters in memory order.
std::uint64_t eight_digits(std::uint32_t v) {
  return kFourDigits.chars[v / 10000] | std::uint64_t{kFourDigits.chars[v % 10000]} << 32;
}

void store16(char* p, Bytes16 v) { std::memcpy(p, &v, sizeof v); }
void store8(char* p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); }

// The shortest round-trip text of a finite v exactly as std::to_chars writes it, for the common
// number of at most 15 significant digits between 1e-8 and 1e15; nullptr (nothing written) for
// any other. Such a number is the only decimal of at most 15 digits that reads as v (15 digits
// always survive the trip through a double), so it is the shortest; it is found as v scaled to
// 15 digits and rounded, and accepted only when dividing it back, one correctly rounded
// operation on exact values, gives v again. The text is put together in registers and written
// with stores of fixed size when at least 32 bytes are free before `limit`.
char* put_short_decimal(char* p, const char* limit, double v) {
  if (v == 0) {
    if (std::signbit(v)) *p++ = '-';
    *p++ = '0';
    return p;
  }
  const double a = std::fabs(v);
  if (!(a >= 1e-8 && a < 1e15)) return nullptr;
  const int e2 = static_cast<int>(std::bit_cast<std::uint64_t>(a) >> 52) - 1023;
  // The exponent of the leading digit: floor(e2 log10 2) or one more. Off by one at a power of
  // ten (which the nearest double misses), it costs only a fall back.
  int e10 = (e2 * 78913) >> 18;
  if (e10 < 14 && a >= kPowers10From8[e10 + 9]) ++e10;
  constexpr std::uint64_t kZeros = 0x3030303030303030;  // "00000000"
  Bytes16 d;                                            // the significant digits, from the first
  int n;                                                // how many
  int exp10;                                            // the exponent of the first
  // Most numbers have at most eight digits: tried first, below 10^8, with half the work.
  const int k8 = 7 - std::max(e10, -8);  // a × 10^k8 has 8 digits before the point
  const auto m8 = static_cast<std::int64_t>(a * kPow10[k8 < 0 ? 0 : k8] + 0.5);
  if (k8 >= 0 && m8 < 100'000'000 && static_cast<double>(m8) / kPow10[k8] == a) {
    const std::uint64_t chars = eight_digits(static_cast<std::uint32_t>(m8));
    const std::uint64_t set = chars ^ kZeros;
    const int first = std::countr_zero(set) / 8;
    n = (63 - std::countl_zero(set)) / 8 - first + 1;
    exp10 = 7 - first - k8;
    d = chars >> (8 * first);
  } else {
    const int k = 14 - std::max(e10, -8);  // a × 10^k has 15 digits before the point
    const auto m = static_cast<std::int64_t>(a * kPow10[k] + 0.5);
    if (m >= 1'000'000'000'000'000 || static_cast<double>(m) / kPow10[k] != a) return nullptr;
    // m as 16 characters (the first always '0'); the significant ones from `first` to `last`.
    const std::uint64_t high = eight_digits(static_cast<std::uint32_t>(m / 100'000'000));
    const std::uint64_t low = eight_digits(static_cast<std::uint32_t>(m % 100'000'000));
    const std::uint64_t high_set = high ^ kZeros, low_set = low ^ kZeros;
    const int first = high_set ? std::countr_zero(high_set) / 8 : 8 + std::countr_zero(low_set) / 8;
    const int last = low_set ? 8 + (63 - std::countl_zero(low_set)) / 8 : (63 - std::countl_zero(high_set)) / 8;
    n = last - first + 1;
    exp10 = 15 - first - k;
    d = (Bytes16{low} << 64 | high) >> (8 * first);
  }

  if (v < 0) *p++ = '-';
  char spare[32];
  char* out = limit - p >= 32 ? p : spare;
  // std::to_chars picks the shorter of the fixed and the scientific form, fixed on a tie.
  const int scientific = n + (n > 1 ? 1 : 0) + 4;  // the exponent has two digits here
  const int fixed = exp10 >= n - 1 ? exp10 + 1 : exp10 >= 0 ? n + 1 : n + 1 - exp10;
  int length;
  if (fixed > scientific) {
    out[0] = static_cast<char>(d & 0xFF);
    out[1] = '.';
    store16(out + 2, d >> 8);
    const int at = n > 1 ? n + 1 : 1;
    const int e = exp10 < 0 ? -exp10 : exp10;
    out[at] = 'e';
    out[at + 1] = exp10 < 0 ? '-' : '+';
    out[at + 2] = static_cast<char>('0' + e / 10);
    out[at + 3] = static_cast<char>('0' + e % 10);
    length = at + 4;
  } else if (exp10 >= n - 1) {  // an integer, zeros after its digits
    store16(out, d);
    store8(out + n, kZeros);
    length = exp10 + 1;
  } else if (exp10 >= 0) {  // the point among the digits
    store16(out, d);
    out[exp10 + 1] = '.';
    store16(out + exp10 + 2, d >> (8 * (exp10 + 1)));
    length = n + 1;
  } else {                            // "0.", zeros, the digits
    store8(out, 0x3030303030302E30);  // "0.000000"
    store16(out + 1 - exp10, d);
    length = n + 1 - exp10;
  }
  if (out == spare) std::memcpy(p, spare, static_cast<std::size_t>(length));
  return p + length;
}

}  // namespace

char* put_shortest(char* p, const char* limit, double v) {
  if (char* end = put_short_decimal(p, limit, v)) return end;
  return std::to_chars(p, p + kShortestBound, v).ptr;
}

void append_double(std::string& out, double v) { append_positional(out, v); }

std::string format_float(float v) {
  std::string s;
  append_positional(s, v);
  return s;
}

std::string format_double(double v) {
  std::string s;
  append_double(s, v);
  return s;
}

void append_fixed(std::string& out, double v, int decimals) {
  if (append_non_finite(out, v)) return;
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) {
    std::string big(2000, '\0');
    auto r2 = std::to_chars(big.data(), big.data() + big.size(), v, std::chars_format::fixed, decimals);
    out.append(big.data(), static_cast<size_t>(r2.ptr - big.data()));
    return;
  }
  out.append(buf, static_cast<size_t>(res.ptr - buf));
}

std::string format_fixed(double v, int decimals) {
  std::string s;
  append_fixed(s, v, decimals);
  return s;
}

std::string format_ryu(double v) {
  std::string out;
  if (append_non_finite(out, v)) return out;
  if (std::signbit(v)) out += '-';
  if (v == 0) {
    out += "0.0";
    return out;
  }
  Digits d = shortest_digits(v);
  const int n = d.count;
  const int kk = d.exp10 + 1;  // position of the decimal point
  const int k = kk - n;        // trailing zeros
  if (k >= 0 && kk <= 16) {
    out.append(d.digits, static_cast<size_t>(n));
    out.append(static_cast<size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out.append(d.digits, static_cast<size_t>(kk));
    out += '.';
    out.append(d.digits + kk, static_cast<size_t>(n - kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out.append(d.digits, static_cast<size_t>(n));
  } else {
    out += d.digits[0];
    if (n > 1) {
      out += '.';
      out.append(d.digits + 1, static_cast<size_t>(n - 1));
    }
    out += 'e';
    append_i64(out, kk - 1);
  }
  return out;
}

void append_u64(std::string& out, std::uint64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<size_t>(res.ptr - buf));
}

void append_i64(std::string& out, std::int64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<size_t>(res.ptr - buf));
}

std::string format_padded(std::uint64_t v, int width) {
  std::string digits;
  append_u64(digits, v);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  return digits;
}

std::string format_hex_upper(std::uint64_t v, int width) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string s(buf, static_cast<size_t>(res.ptr - buf));
  for (char& c : s)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s;
}

}  // namespace korvane
