// Small helpers shared by the ASA stages: the IEEE 754 total order of doubles, the range tests
// of settings and inputs (negative zero passes "not negative").
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/parallel_for.h"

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

// How many runs to share out work of `items` in, each of about `grain` items at least: 1 (the
// caller alone) for little work.
inline std::size_t asa_run_count(std::size_t items, std::size_t grain) {
  return std::clamp<std::size_t>(items / grain, 1, 8 * parallel_slots());
}

// Sorts `v` by `before`, which must order every two elements (no two equivalent), so that the
// result is the one order std::sort gives: runs sorted side by side, then merged pairwise.
template <class T, class Before>
void asa_parallel_sort(std::vector<T>& v, Before before) {
  const std::size_t n = v.size();
  std::size_t runs = 1;
  while (runs < parallel_slots() && n / (runs * 2) >= 1024) runs *= 2;
  if (runs == 1) {
    std::sort(v.begin(), v.end(), before);
    return;
  }
  auto at = [&](std::size_t run) { return v.begin() + static_cast<std::ptrdiff_t>(run * n / runs); };
  parallel_for(runs, [&](std::size_t run, std::size_t) { std::sort(at(run), at(run + 1), before); });
  std::vector<T> merged(n);
  for (std::size_t width = 1; width < runs; width *= 2) {
    parallel_for(runs / (2 * width), [&](std::size_t pair, std::size_t) {
      const std::size_t lo = 2 * pair * width;
      std::merge(at(lo), at(lo + width), at(lo + width), at(lo + 2 * width), merged.begin() + (at(lo) - v.begin()),
                 before);
    });
    v.swap(merged);
  }
}

// Group ids (texts that live elsewhere, longer than the table) with a value each, in one open
// table: a channel holds hundreds of thousands of groups, looked up by id in every stage.
template <class Value>
class AsaIdTable {
 public:
  explicit AsaIdTable(std::size_t expected) {
    std::size_t size = 16;
    while (size < 2 * expected) size *= 2;
    slots_.resize(size);
  }
  // Adds `id` with `value` unless the table holds it already; false then.
  bool insert(std::string_view id, Value value) {
    const std::uint64_t h = hash(id);
    std::size_t i = static_cast<std::size_t>(h) & (slots_.size() - 1);
    for (;; i = (i + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[i];
      if (!s.used) break;
      if (s.hash == h && s.id == id) return false;
    }
    slots_[i] = {id, h, value, true};
    if (++count_ * 2 > slots_.size()) grow();
    return true;
  }
  // The value of `id`, or none.
  const Value* find(std::string_view id) const {
    const std::uint64_t h = hash(id);
    for (std::size_t i = static_cast<std::size_t>(h) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.hash == h && s.id == id) return &s.value;
    }
  }
  std::size_t size() const { return count_; }

 private:
  struct Slot {
    std::string_view id;
    std::uint64_t hash = 0;
    Value value{};
    bool used = false;
  };
  static std::uint64_t hash(std::string_view id) {
    std::uint64_t h = id.size() * 0x9E3779B97F4A7C15ull;
    std::size_t at = 0;
    for (; at + 8 <= id.size(); at += 8) {
      std::uint64_t w;
      std::memcpy(&w, id.data() + at, 8);
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    std::uint64_t w = 0;
    if (at < id.size()) std::memcpy(&w, id.data() + at, id.size() - at);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& s : old) {
      if (!s.used) continue;
      std::size_t i = static_cast<std::size_t>(s.hash) & (slots_.size() - 1);
      while (slots_[i].used) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace korvane::asa
