#include "core/number_format.h"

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

}  // namespace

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
