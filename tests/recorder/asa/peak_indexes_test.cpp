/*
 * Checks the lookups that match peaks by frequency and families by spacing. The nearest-peak test
 * pins the tie rules on four peaks and then holds the index to the linear search on 300 random
 * peaks, so the linear search is the yardstick there. The family test recomputes the match of
 * spacings and the shared count pair by pair and compares them with the listed pairs. The random
 * generators have fixed seeds, so a failing case comes back on the next run.
 */
#include "recorder/asa/peak_indexes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "fixtures/asa_records.h"
#include "recorder/asa/group_rules.h"

namespace korvane::asa {
namespace {

using testing::asa_significance;
using testing::AsaPeakSpec;

TEST(AsaPeakIndexes, MatchingTolerance) {
  // The tolerance is the larger of a share in bins and a relative share: at 100 Hz 0.65 × 1.0
  // beats 0.001 × 100 = 0.1, at 1000 Hz the relative 1.0 wins. Infinity times 0.0 is NaN, which
  // must not displace the 0.65.
  EXPECT_DOUBLE_EQ(asa_matching_tolerance(100, 1.0, 0.65, 0.001), 0.65);
  EXPECT_DOUBLE_EQ(asa_matching_tolerance(1000, 1.0, 0.65, 0.001), 1.0);
  EXPECT_EQ(asa_matching_tolerance(std::numeric_limits<double>::infinity(), 1.0, 0.65, 0.0), 0.65);
}

TEST(AsaPeakIndexes, NearestPeak) {
  // Equal distances go to the higher score, then to the earlier peak.
  const auto s = asa_significance({{99.5, 1, 50}, {100.5, 1, 60}, {100.5, 1, 60}, {101, 1, 90, 10}});
  const std::vector<std::size_t> none;
  // 99.5 and 100.5 both lie 0.5 Hz away; score 60 beats 50, and index 1 comes before its twin at
  // index 2.
  EXPECT_EQ(find_nearest_peak(s.peaks, 100.0, 1.0, 0.65, 0.001, none, 0), 1u);
  const std::vector<std::size_t> first = {1};
  EXPECT_EQ(find_nearest_peak(s.peaks, 100.0, 1.0, 0.65, 0.001, first, 0), 2u);
  EXPECT_EQ(find_nearest_peak(s.peaks, 101.0, 1.0, 0.65, 0.001, none, 20), 1u);  // 101 Hz is too rarely present
  // The closest peak is 101 Hz, and its distance of 1.0 Hz exceeds the tolerance of 0.65 Hz.
  EXPECT_EQ(find_nearest_peak(s.peaks, 102.0, 1.0, 0.65, 0.001, none, 0), std::nullopt);
  // Only peaks strictly between two frequencies.
  EXPECT_EQ(find_nearest_peak(s.peaks, 100.0, 1.0, 0.65, 0.001, none, 0, -1e9, 100.5), 0u);
  // The bound is exclusive, so both peaks at 100.5 drop out, and 101 is too far away.
  EXPECT_EQ(find_nearest_peak(s.peaks, 100.0, 1.0, 0.65, 0.001, none, 0, 100.5), std::nullopt);
  EXPECT_EQ(find_nearest_peak(s.peaks, 100.0, 1.0, 0.65, 0.001, none, 0, 99.5), 1u);

  // The frequency index finds what the linear search finds, also for peaks at exactly the
  // tolerance (targets on the peaks' grid) and among the peaks on one side of a frequency.
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> f(1.0, 200.0), score(0.0, 3.0);
  // Quarters of a hertz are exact in binary, so a distance of exactly the tolerance comes up
  // without rounding.
  auto on_grid = [&] { return std::round(f(gen) * 4) / 4; };
  std::vector<AsaPeakSpec> specs;
  // Scores rounded to 0 to 3 force ties, and about one peak in four has presence 10, below the 20
  // that some searches ask for.
  for (int i = 0; i < 300; ++i) specs.push_back({on_grid(), 1, std::round(score(gen)), gen() % 4 ? 100.0 : 10.0});
  const auto many = asa_significance(specs);
  const AsaNearestPeakIndex index(many.peaks);
  const double inf = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 6000; ++i) {
    const double t = i % 2 ? f(gen) : on_grid();
    const double tol = asa_matching_tolerance(t, 0.5, 1.0, 0.002);  // 0.5 Hz below 250 Hz
    const double side = on_grid(), min_presence = i % 5 ? 0.0 : 20.0;
    // By turns the search has no bound, a lower bound only or an upper bound only.
    const double above = i % 3 == 1 ? side : -inf, below = i % 3 == 2 ? side : inf;
    const std::vector<std::size_t> excluded = {0, 5, 9};
    EXPECT_EQ(index.nearest(t, tol, excluded, min_presence, above, below),
              find_nearest_peak(many.peaks, t, 0.5, 1.0, 0.002, excluded, min_presence, above, below))
        << t << " " << above << " " << below;
  }
}

TEST(AsaPeakIndexes, OverlappingFamilies) {
  // Families of few peaks with spacings close to one another (many within matching distance,
  // many just beyond it): every pair whose spacings match and that shares enough peaks is found,
  // with its shared count, once.
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double df = 0.5, tolerance_bins = 0.65, relative = 0.004;
  for (int round = 0; round < 4; ++round) {
    std::vector<std::vector<std::uint32_t>> sets;
    std::vector<double> spacings;
    for (int i = 0; i < 400; ++i) {
      std::vector<std::uint32_t> set(24);
      for (std::uint32_t k = 0; k < set.size(); ++k) set[k] = k;
      std::shuffle(set.begin(), set.end(), gen);
      set.resize(3 + gen() % 15);
      std::sort(set.begin(), set.end());
      sets.push_back(set);
      const double base = std::array{2.0, 40.0, 300.0, 900.0}[gen() % 4];
      // The matching distance at this base: 0.325 for 2 and 40, 1.2 for 300, 3.6 for 900. Spacings
      // spread 1.5 times this to either side, so two families of one base fall on both sides of
      // the limit.
      const double reach = std::max(tolerance_bins * df, relative * base);
      spacings.push_back(round == 3 ? -base : base + (u(gen) - 0.5) * 3.0 * reach);
    }
    spacings[7] = std::numeric_limits<double>::quiet_NaN();  // passed over
    sets[8].clear();
    // The views point into the vectors of sets, which must not change from here on.
    const std::vector<std::span<const std::uint32_t>> views(sets.begin(), sets.end());
    const std::vector<AsaFamilyPair> pairs =
        find_overlapping_families(views, spacings, 24, df, tolerance_bins, relative);
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> listed;
    for (const AsaFamilyPair& p : pairs) {
      // A pair may be listed in either order; the smaller index goes first to agree with the a < b
      // of the loops below.
      const auto key = std::minmax(p.first, p.second);
      EXPECT_TRUE(listed.emplace(key, p.shared).second) << p.first << " " << p.second;
    }
    std::size_t expected = 0;
    for (std::uint32_t a = 0; a < sets.size(); ++a) {
      for (std::uint32_t b = a + 1; b < sets.size(); ++b) {
        const std::size_t shared = count_shared_peaks(std::vector<std::uint64_t>(sets[a].begin(), sets[a].end()),
                                                      std::vector<std::uint64_t>(sets[b].begin(), sets[b].end()));
        const auto it = listed.find({a, b});
        if (it != listed.end()) {
          EXPECT_EQ(it->second, shared);
        }
        const double larger = std::max(spacings[a], spacings[b]);
        // With the NaN spacing the difference is NaN and the comparison false, so that family is
        // expected in no pair.
        const bool match =
            std::fabs(spacings[a] - spacings[b]) <= std::max(tolerance_bins * df, relative * std::fabs(larger));
        if (!match || sets[a].empty() || sets[b].empty() ||
            shared < asa_least_overlap(std::min(sets[a].size(), sets[b].size())))
          continue;
        ++expected;
        EXPECT_NE(it, listed.end()) << a << " " << b;
      }
    }
    // Without enough expected pairs the loops above would pass while proving nothing.
    EXPECT_GT(expected, 100u);
  }
}

}  // namespace
}  // namespace korvane::asa
