// Small helpers shared by the ASA stages: the IEEE 754 total order of doubles, the range tests
// of settings and inputs (negative zero passes "not negative").
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>


namespace korvane::asa {

// Key whose signed integer order is the IEEE 754 total order of `x`
// (−NaN < −inf < … < −0 < +0 < … < +inf < +NaN).
inline std::int64_t total_order_key(double x) {
  const auto i = std::bit_cast<std::int64_t>(x);
  return i ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(i >> 63) >> 1);
}
// -1, 0 or 1 as `a` comes before, equals or comes after `b` in the total order.
inline int total_order_compare(double a, double b) {
  const std::int64_t ka = total_order_key(a), kb = total_order_key(b);
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

inline bool finite_non_negative(double x) { return std::isfinite(x) && !(x < 0.0); }
inline bool finite_positive(double x) { return std::isfinite(x) && x > 0.0; }
inline bool finite_in(double x, double lo, double hi) { return std::isfinite(x) && !(x < lo) && !(x > hi); }


}  // namespace korvane::asa
