#include "recorder/asa/peak_indexes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/parallel_for.h"
#include "recorder/asa/asa_common.h"

namespace korvane::asa {

double asa_matching_tolerance(double t, double df, double tolerance_bins, double relative_tolerance) {
  const double absolute = tolerance_bins * df;
  const double relative = std::fabs(t) * relative_tolerance;
  return relative > absolute ? relative : absolute;
}

namespace {

bool contains(std::span<const std::size_t> list, std::size_t i) {
  return std::find(list.begin(), list.end(), i) != list.end();
}

// Whether peak i is a better match for t than the best so far.
bool better_match(std::span<const AsaSignificantPeak> peaks, double t, std::size_t i,
                  const std::optional<std::size_t>& best) {
  if (!best) return true;
  const double di = std::fabs(peaks[i].frequency_hz - t);
  const double db = std::fabs(peaks[*best].frequency_hz - t);
  if (di != db) return di < db;
  const int c = total_order_compare(peaks[i].significance_score, peaks[*best].significance_score);
  if (c != 0) return c > 0;
  return i < *best;
}

bool eligible(const AsaSignificantPeak& p, double t, double tol, double min_presence) {
  return p.presence_percent >= min_presence && std::fabs(p.frequency_hz - t) <= tol;
}

// Spacings in buckets such that two matching spacings lie in the same or neighbouring buckets:
// psi, odd, grows at the rate 1 / max(absolute, relative × |s|), so two matching spacings differ
// in psi by at most 1 / (1 − relative), less than a bucket's width. Without a usable absolute
// tolerance (or with a relative one of 0.5 or more) every spacing shares one bucket.
class SpacingBuckets {
 public:
  SpacingBuckets(double absolute, double relative)
      : absolute_(absolute),
        relative_(relative > 0.0 ? relative : 0.0),
        usable_(std::isfinite(absolute) && absolute > 0.0 && !(relative >= 0.5)),
        knee_(relative_ > 0.0 ? absolute / relative_ : std::numeric_limits<double>::infinity()),
        width_(1.0 / (1.0 - relative_) + 0.5) {}

  std::int32_t operator()(double s) const {
    if (!usable_) return 0;
    const double a = std::fabs(s);
    const double psi = a <= knee_ ? a / absolute_ : knee_ / absolute_ + std::log(a / knee_) / relative_;
    // Far beyond any spacing of a spectrum, all in one bucket (and exact enough below it).
    const double b = std::min(psi / width_, 0x1p30);
    return static_cast<std::int32_t>(std::floor(std::copysign(b, s)));
  }

 private:
  double absolute_, relative_;
  bool usable_;
  double knee_, width_;
};

}  // namespace

std::size_t asa_least_overlap(std::size_t m) {
  if (m == 0) return 0;
  const double dm = static_cast<double>(m);
  auto s = static_cast<std::size_t>(0.8 * dm);
  s = s > 0 ? s - 1 : 0;
  while (static_cast<double>(s) / dm < 0.8) ++s;  // the test's own arithmetic decides
  return s;
}

std::vector<AsaFamilyPair> find_overlapping_families(std::span<const std::span<const std::uint32_t>> sets,
                                                     std::span<const double> spacings, std::uint32_t id_count,
                                                     double df, double tolerance_bins, double relative_tolerance) {
  const auto n = static_cast<std::uint32_t>(sets.size());
  const SpacingBuckets buckets(tolerance_bins * df, relative_tolerance);
  // A family's peaks as 64 bits: a peak of p whose bit q lacks is not in q.
  auto signature = [](std::span<const std::uint32_t> set) {
    std::uint64_t bits = 0;
    for (std::uint32_t id : set) bits |= std::uint64_t{1} << ((id * 0x9E3779B97F4A7C15ull) >> 58);
    return bits;
  };
  // The families taken, in bucket order (ties in family order), their sets copied in that order
  // so that every later pass reads them in turn.
  struct Family {
    std::int32_t bucket;
    std::uint32_t family;
    std::span<const std::uint32_t> set;
    std::uint64_t signature;
  };
  std::vector<std::uint64_t> holders(id_count, 0);
  std::uint32_t largest = 0;
  std::vector<std::uint64_t> keys;  // (bucket in unsigned order, family)
  std::size_t pooled = 0;
  for (std::uint32_t f = 0; f < n; ++f) {
    if (sets[f].empty() || !std::isfinite(spacings[f])) continue;
    const auto bucket = static_cast<std::uint32_t>(buckets(spacings[f])) ^ 0x80000000u;
    keys.push_back(std::uint64_t{bucket} << 32 | f);
    largest = std::max(largest, static_cast<std::uint32_t>(sets[f].size()));
    pooled += sets[f].size();
    for (std::uint32_t id : sets[f]) ++holders[id];
  }
  asa_parallel_sort(keys, std::less<>());
  // Placed from the families in their own order: the sets are read in turn, written apart.
  std::vector<std::uint32_t> pool(pooled);
  std::vector<Family> asking(keys.size());
  std::vector<std::uint32_t> place_of(n, 0);
  for (std::size_t k = 0, at = 0; k < keys.size(); ++k) {
    const auto f = static_cast<std::uint32_t>(keys[k]);
    place_of[f] = static_cast<std::uint32_t>(k);
    asking[k].bucket = static_cast<std::int32_t>(static_cast<std::uint32_t>(keys[k] >> 32) ^ 0x80000000u);
    asking[k].family = f;
    asking[k].set = std::span<const std::uint32_t>(pool.data() + at, sets[f].size());
    at += sets[f].size();
  }
  for (std::uint32_t f = 0; f < n; ++f) {
    if (sets[f].empty() || !std::isfinite(spacings[f])) continue;
    Family& to = asking[place_of[f]];
    std::copy(sets[f].begin(), sets[f].end(), pool.begin() + (to.set.data() - pool.data()));
    to.signature = signature(sets[f]);
  }
  keys = {};
  place_of = {};
  std::vector<std::uint32_t> least(static_cast<std::size_t>(largest) + 1);  // asa_least_overlap of each size
  for (std::uint32_t m = 0; m <= largest; ++m) least[m] = static_cast<std::uint32_t>(asa_least_overlap(m));
  // Peaks ordered from the rarest; ties by id.
  std::vector<std::uint64_t> by_rarity(id_count);
  for (std::uint32_t id = 0; id < id_count; ++id) by_rarity[id] = holders[id] << 32 | id;
  std::sort(by_rarity.begin(), by_rarity.end());
  std::vector<std::uint32_t> rarity(id_count);
  for (std::uint32_t r = 0; r < id_count; ++r) rarity[static_cast<std::uint32_t>(by_rarity[r])] = r;
  by_rarity = {};

  // Each family under its rarest peaks: of the m − least + 1 rarest peaks of the smaller set, at
  // least one is shared (the rarest shared peak is among them). By bucket, then peak.
  struct Entry {
    std::int32_t bucket;
    std::uint32_t id;
    std::uint32_t family;
    std::uint32_t size;
    const std::uint32_t* set;
    std::uint64_t signature;
  };
  // Each family's entries in a place of their own, made side by side in runs of families.
  std::vector<std::size_t> entry_first(asking.size() + 1, 0);
  for (std::size_t k = 0; k < asking.size(); ++k) {
    const auto size = static_cast<std::uint32_t>(asking[k].set.size());
    entry_first[k + 1] = entry_first[k] + (size - least[size] + 1);
  }
  std::vector<Entry> entries(entry_first.back());
  const std::size_t entry_runs = asa_run_count(asking.size(), 256);
  parallel_for(entry_runs, [&](std::size_t run, std::size_t) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> heads;  // (rarity, id) of one family
    for (std::size_t k = run * asking.size() / entry_runs; k < (run + 1) * asking.size() / entry_runs; ++k) {
      const Family& f = asking[k];
      heads.clear();
      for (std::uint32_t id : f.set) heads.emplace_back(rarity[id], id);
      const auto size = static_cast<std::uint32_t>(f.set.size());
      const std::size_t keep = entry_first[k + 1] - entry_first[k];
      std::partial_sort(heads.begin(), heads.begin() + static_cast<std::ptrdiff_t>(keep), heads.end());
      for (std::size_t i = 0; i < keep; ++i)
        entries[entry_first[k] + i] = {f.bucket, heads[i].second, f.family, size, f.set.data(), f.signature};
    }
  });
  entry_first = {};
  // Made in bucket order already: each bucket by peak, runs of whole buckets side by side. A run
  // takes the buckets that start in its share of the entries, found before any run sorts (which
  // moves the entries that a run beside it would read).
  {
    const std::size_t runs = asa_run_count(entries.size(), 512);
    std::vector<std::size_t> run_first(runs + 1);
    for (std::size_t run = 0; run <= runs; ++run) {
      std::size_t at = run * entries.size() / runs;
      while (at > 0 && at < entries.size() && entries[at].bucket == entries[at - 1].bucket) ++at;
      run_first[run] = at;
    }
    parallel_for(runs, [&](std::size_t run, std::size_t) {
      const auto last = entries.begin() + static_cast<std::ptrdiff_t>(run_first[run + 1]);
      for (auto it = entries.begin() + static_cast<std::ptrdiff_t>(run_first[run]); it < last;) {
        auto end = it;
        while (end != last && end->bucket == it->bucket) ++end;
        std::sort(it, end, [](const Entry& x, const Entry& y) { return x.id < y.id; });
        it = end;
      }
    });
  }

  // Each pair is taken up by its larger family (the later one of two of a size), which holds
  // the smaller one's rarest shared peak. The families ask in bucket order; the entries of the
  // three buckets around theirs are at hand by peak, each bucket in the slot of its value
  // modulo 3.
  // Runs of whole buckets side by side, each with slots of its own; their pairs joined in order.
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  struct Slot {
    std::int64_t bucket = std::numeric_limits<std::int64_t>::min();
    std::vector<std::uint32_t> head, stamp;  // per peak: its first entry, valid when stamped with the slot's fill
    std::uint32_t fill = 0;
  };
  std::vector<std::size_t> run_start;  // into asking, each at a bucket's first family
  {
    const std::size_t runs = asa_run_count(asking.size(), 256);
    for (std::size_t r = 0; r < runs; ++r) {
      std::size_t a = r * asking.size() / runs;
      while (a > 0 && a < asking.size() && asking[a].bucket == asking[a - 1].bucket) ++a;
      if (run_start.empty() || a > run_start.back()) run_start.push_back(a);
    }
    if (!run_start.empty() && run_start.back() >= asking.size()) run_start.pop_back();
    run_start.push_back(asking.size());
  }
  const std::size_t run_count = run_start.size() - 1;
  std::vector<std::vector<AsaFamilyPair>> run_pairs(run_count);
  auto by_bucket = [](const Entry& e, std::int64_t b) { return e.bucket < b; };
  parallel_for(run_count, [&](std::size_t run, std::size_t) {
    std::vector<AsaFamilyPair>& pairs = run_pairs[run];
    Slot slots[3];
    for (Slot& slot : slots) slot.head.assign(id_count, 0), slot.stamp.assign(id_count, kNone);
    std::vector<std::uint32_t> in_q(id_count, kNone);
    std::vector<const Entry*> found;
    std::uint32_t fills = 0;
    for (std::size_t a = run_start[run]; a < run_start[run + 1];) {
      const std::int64_t b = asking[a].bucket;
      for (std::int64_t nb = b - 1; nb <= b + 1; ++nb) {
        Slot& slot = slots[((nb % 3) + 3) % 3];
        if (slot.bucket == nb) continue;
        slot.bucket = nb;
        slot.fill = fills++;
        const auto first_entry = std::lower_bound(entries.begin(), entries.end(), nb, by_bucket);
        for (auto it = first_entry; it != entries.end() && it->bucket == nb; ++it) {
          if (slot.stamp[it->id] == slot.fill) continue;
          slot.stamp[it->id] = slot.fill;
          slot.head[it->id] = static_cast<std::uint32_t>(it - entries.begin());
        }
      }
      for (; a < run_start[run + 1] && asking[a].bucket == b; ++a) {
        const std::uint32_t q = asking[a].family;
        const std::span<const std::uint32_t> q_set = asking[a].set;
        const auto q_size = static_cast<std::uint32_t>(q_set.size());
        const std::uint64_t q_lacks = ~asking[a].signature;
        found.clear();
        for (std::uint32_t id : q_set) {
          in_q[id] = q;
          for (const Slot& slot : slots) {
            if (slot.stamp[id] != slot.fill) continue;
            for (const Entry* e = entries.data() + slot.head[id];
                 e != entries.data() + entries.size() && e->id == id && e->bucket == slot.bucket; ++e)
              if ((e->size < q_size || (e->size == q_size && e->family < q)) &&
                  e->size - static_cast<std::uint32_t>(std::popcount(e->signature & q_lacks)) >= least[e->size])
                found.push_back(e);
          }
        }
        std::sort(found.begin(), found.end(), [](const Entry* x, const Entry* y) { return x->family < y->family; });
        for (const Entry* e : found) __builtin_prefetch(e->set);
        for (std::size_t i = 0; i < found.size(); ++i) {
          const Entry& e = *found[i];
          if (i > 0 && found[i - 1]->family == e.family) continue;
          std::uint32_t shared = 0;
          for (std::uint32_t k = 0; k < e.size; ++k) shared += in_q[e.set[k]] == q;
          if (shared >= least[e.size]) pairs.push_back({e.family, q, shared});
        }
      }
    }
  });
  std::size_t total = 0;
  for (const auto& p : run_pairs) total += p.size();
  std::vector<AsaFamilyPair> pairs;
  pairs.reserve(total);
  for (auto& p : run_pairs) {
    pairs.insert(pairs.end(), p.begin(), p.end());
    p = {};
  }
  return pairs;
}

AsaNearestPeakIndex::AsaNearestPeakIndex(std::span<const AsaSignificantPeak> peaks) : peaks_(peaks) {
  order_.resize(peaks.size());
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
  std::stable_sort(order_.begin(), order_.end(),
                   [&](std::size_t a, std::size_t b) { return peaks_[a].frequency_hz < peaks_[b].frequency_hz; });
  frequency_.reserve(order_.size());
  presence_.reserve(order_.size());
  for (std::size_t i : order_) {
    frequency_.push_back(peaks_[i].frequency_hz);
    presence_.push_back(peaks_[i].presence_percent);
  }
  if (frequency_.size() < 2 || !(frequency_.back() > frequency_.front())) return;
  // About one peak a cell, so that a search looks at a cell or two.
  const std::size_t cells = frequency_.size();
  const double low = frequency_.front(), width = (frequency_.back() - low) / static_cast<double>(cells);
  scale_ = 1.0 / width;
  if (!std::isfinite(scale_) || !(width > 0.0)) return;
  for (std::size_t c = 0; c <= cells; ++c) {
    bound_.push_back(low + static_cast<double>(c) * width);
    start_.push_back(static_cast<std::size_t>(std::lower_bound(frequency_.begin(), frequency_.end(), bound_.back()) -
                                              frequency_.begin()));
  }
}

std::size_t AsaNearestPeakIndex::lower_bound(double x) const {
  auto first = frequency_.begin(), last = frequency_.end();
  if (!bound_.empty() && x >= bound_.front() && x < bound_.back()) {
    // The cell that holds x; rounding may put it one off.
    const std::size_t cells = bound_.size() - 1;
    auto c = static_cast<std::size_t>(std::min((x - bound_.front()) * scale_, static_cast<double>(cells - 1)));
    while (c > 0 && bound_[c] > x) --c;
    while (c + 1 < cells && bound_[c + 1] <= x) ++c;
    first = frequency_.begin() + static_cast<std::ptrdiff_t>(start_[c]);
    last = frequency_.begin() + static_cast<std::ptrdiff_t>(start_[c + 1]);
  }
  return static_cast<std::size_t>(std::lower_bound(first, last, x) - frequency_.begin());
}

std::optional<std::size_t> AsaNearestPeakIndex::nearest(double t, double tol, std::span<const std::size_t> excluded,
                                                        double min_presence, double above, double below) const {
  // A margin well beyond rounding keeps every peak that the exact test can accept.
  const double margin = tol + (tol + std::fabs(t)) * 1e-12;
  const double high = t + margin;
  std::optional<std::size_t> best;
  double best_distance = 0.0;
  for (std::size_t k = lower_bound(t - margin); k < frequency_.size() && frequency_[k] <= high; ++k) {
    const double f = frequency_[k], distance = std::fabs(f - t);
    if (!(f < below)) break;
    // As eligible() asks.
    if (!(f > above) || !(presence_[k] >= min_presence) || !(distance <= tol)) continue;
    const std::size_t i = order_[k];
    if (contains(excluded, i)) continue;
    // As better_match() decides.
    if (best && distance != best_distance ? distance < best_distance : better_match(peaks_, t, i, best)) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

void AsaPeakFamilyIndex::add(std::size_t family, std::span<const std::uint64_t> members) {
  for (std::uint64_t m : members) {
    if (m >= by_member_.size()) by_member_.resize(static_cast<std::size_t>(m) + 1);
    by_member_[static_cast<std::size_t>(m)].push_back(family);
  }
  if (family >= seen_.size()) {
    seen_.resize(family + 1, 0);
    slot_.resize(family + 1, 0);
  }
}

const std::vector<AsaPeakFamilyIndex::Sharing>& AsaPeakFamilyIndex::sharing(std::span<const std::uint64_t> members,
                                                                            bool ordered) {
  ++query_;
  found_.clear();
  for (std::uint64_t m : members) {
    if (m >= by_member_.size()) continue;
    for (std::size_t f : by_member_[static_cast<std::size_t>(m)]) {
      if (seen_[f] == query_) {
        ++found_[slot_[f]].shared;
        continue;
      }
      seen_[f] = query_;
      slot_[f] = found_.size();
      found_.push_back({f, 1});
    }
  }
  if (ordered)
    std::sort(found_.begin(), found_.end(), [](const Sharing& a, const Sharing& b) { return a.family < b.family; });
  return found_;
}

std::optional<std::size_t> find_nearest_peak(std::span<const AsaSignificantPeak> peaks, double t, double df,
                                             double tolerance_bins, double relative_tolerance,
                                             std::span<const std::size_t> excluded, double min_presence, double above,
                                             double below) {
  const double tol = asa_matching_tolerance(t, df, tolerance_bins, relative_tolerance);
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    const double f = peaks[i].frequency_hz;
    if (!(f > above && f < below) || contains(excluded, i) || !eligible(peaks[i], t, tol, min_presence)) continue;
    if (better_match(peaks, t, i, best)) best = i;
  }
  return best;
}

}  // namespace korvane::asa
