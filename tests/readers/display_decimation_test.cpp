/*
 * Checks the thinning of a long series for display: the samples are cut into buckets of equal
 * width, the last possibly shorter, and each bucket keeps its minimum and maximum in the order
 * they occur. Small hand-worked cases fix ties and NaN, larger ones the limit on points and the
 * survival of peaks. The last test feeds MinMaxEnvelope in pieces and expects what
 * decimate_min_max_envelope gives for the whole series.
 */
#include "readers/display_decimation.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>

namespace korvane::readers {
namespace {

// Each value equals its index, so a kept y shows which sample was chosen. A float holds the
// indices used here exactly.
std::vector<float> ramp(std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i);
  return v;
}

TEST(DisplayDecimation, KeepsEverySampleUpToTheLimitOrBelowFourPoints) {
  struct Case {
    std::size_t n, max_points;
  };
  // The last two cases exceed their limit but come back whole: below four points no envelope is
  // made, and the limit is then not applied.
  for (const Case c : {Case{0, 20000}, Case{20000, 20000}, Case{50000, 3}, Case{5, 0}}) {
    const auto s = decimate_min_max_envelope(ramp(c.n), 2.0, 0.5, c.max_points);
    ASSERT_EQ(s.x.size(), c.n);
    ASSERT_EQ(s.y.size(), c.n);
    EXPECT_FALSE(s.note.has_value()) << c.n;
    // Index 7 exists just in the longer series; the sizes 0 and 5 have nothing to look at there.
    if (c.n > 7) {
      EXPECT_EQ(s.x[7], 5.5);  // 7 × 0.5 + 2
      EXPECT_EQ(s.y[7], 7.0);
    }
  }
}

TEST(DisplayDecimation, ReducesToTheEnvelopeOfEachBucket) {
  struct Case {
    const char* what;
    std::vector<float> samples;
    std::size_t max_points;
    std::vector<double> x, y;
  };
  // In the first case 5, 1, 3, 2 keeps the maximum at 0 and the minimum at 1, and 0, 9, 9 keeps 4
  // and the earlier nine at 5. A comparison with NaN is false, so a leading NaN is never displaced
  // and stays as the single point of its bucket.
  const Case cases[] = {
      // 7 samples, 4 points: half 2, buckets of 4 and 3.
      {"maximum first", {5, 1, 3, 2, 0, 9, 9}, 4, {0, 1, 4, 5}, {5, 1, 0, 9}},
      {"first of equal values wins", {2, 7, 7, 3, 1, 4, 4}, 4, {0, 1, 4, 5}, {2, 7, 1, 4}},
      {"constant bucket gives one point", {3, 3, 3, 3, 3, 3, 3}, 4, {0, 4}, {3, 3}},
      {"NaN first in its bucket is its only point", {NAN, 1, 9, 0, 2, 8, 5}, 4, {0, 4, 5}, {NAN, 2, 8}},
      {"NaN later is never chosen", {4, NAN, 9, 0, 1, NAN, 8}, 4, {2, 3, 4, 6}, {9, 0, 1, 8}},
      // Second sample of a bucket decides against the first before the running values exist.
      {"NaN second sample", {4, NAN, 3, 6, 2, 2, 2}, 4, {2, 3, 4}, {3, 6, 2}},
  };
  for (const auto& c : cases) {
    const auto s = decimate_min_max_envelope(c.samples, 0.0, 1.0, c.max_points);
    ASSERT_EQ(s.x, c.x) << c.what;
    ASSERT_EQ(s.y.size(), c.y.size()) << c.what;
    for (std::size_t i = 0; i < c.y.size(); ++i) {
      // NaN is not equal to itself, so it needs its own check.
      if (std::isnan(c.y[i])) {
        EXPECT_TRUE(std::isnan(s.y[i])) << c.what;
      } else {
        EXPECT_EQ(s.y[i], c.y[i]) << c.what << " point " << i;
      }
    }
    EXPECT_EQ(s.note, "min-max envelope, 7 -> " + std::to_string(c.x.size()) + " points") << c.what;
  }
}

TEST(DisplayDecimation, TwentyThousandAndOneSamples) {
  // Half of 20000 allows 10000 buckets, so 20001 samples need a width of 3. That makes 6667
  // buckets and 2 × 6667 = 13334 points, well under the limit; a constant series keeps one point
  // for each bucket.
  const auto rising = decimate_min_max_envelope(ramp(20001), 0.0, 1.0, 20000);
  EXPECT_EQ(rising.x.size(), 13334u);
  EXPECT_EQ(rising.note, "min-max envelope, 20001 -> 13334 points");
  EXPECT_EQ(rising.x[0], 0.0);
  EXPECT_EQ(rising.x[1], 2.0);  // buckets of three: first and last of each
  EXPECT_EQ(rising.x[13333], 20000.0);

  const auto constant = decimate_min_max_envelope(std::vector<float>(20001, 1.5f), 0.0, 1.0, 20000);
  EXPECT_EQ(constant.x.size(), 6667u);
  EXPECT_EQ(constant.x[1], 3.0);
  EXPECT_EQ(constant.note, "min-max envelope, 20001 -> 6667 points");
}

TEST(DisplayDecimation, RandomSeriesStayWithinTheLimitAndKeepExtremes) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(-1, 1);
  for (std::size_t n : {20001u, 65536u, 99999u}) {
    std::vector<float> v(n);
    for (auto& s : v) s = value(rng);
    // 50 lies far outside the range of -1 to 1, so it must be the maximum of whichever bucket
    // holds it.
    v[n / 3] = 50;  // a single spike survives
    const auto s = decimate_min_max_envelope(v, 0.0, 0.25, 20000);
    EXPECT_LE(s.x.size(), 20000u);
    for (std::size_t i = 1; i < s.x.size(); ++i) ASSERT_LT(s.x[i - 1], s.x[i]);
    // The step of 0.25 is exact in binary, so x × 4 gives back the index without rounding.
    for (std::size_t i = 0; i < s.x.size(); ++i) ASSERT_EQ(s.y[i], v[static_cast<std::size_t>(s.x[i] * 4)]);
    EXPECT_NE(std::find(s.y.begin(), s.y.end(), 50.0), s.y.end());
  }
}

TEST(DisplayDecimation, SeriesInPiecesGivesTheWholeSeriesResult) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> level(-3, 3);
  std::vector<float> samples(100003);
  for (float& s : samples) s = static_cast<float>(level(rng));  // many ties
  // One NaN leads the first bucket and the other lies inside the series, so both ways of treating
  // it are met.
  samples[0] = samples[777] = std::nanf("");
  // The limits give narrow buckets, a few very wide ones, and no reduction at all.
  for (const std::size_t max_points : {std::size_t{20000}, std::size_t{7}, std::size_t{200000}}) {
    const DecimatedSeries whole = decimate_min_max_envelope(samples, 1.0, 0.25, max_points);
    // The total length is needed before the first sample, because the bucket width follows from
    // it.
    MinMaxEnvelope pieces(samples.size(), 1.0, 0.25, max_points);
    std::uniform_int_distribution<std::size_t> length(0, 40);
    for (std::size_t at = 0; at < samples.size();) {
      // A piece may be empty, and pieces end anywhere in a bucket, so the running minimum and
      // maximum must carry over from one call of add to the next.
      const std::size_t n = std::min(length(rng), samples.size() - at);
      pieces.add(std::span<const float>(samples).subspan(at, n));
      at += n;
    }
    const DecimatedSeries got = pieces.finish();
    EXPECT_EQ(got.x, whole.x) << max_points;
    ASSERT_EQ(got.y.size(), whole.y.size()) << max_points;
    for (std::size_t i = 0; i < got.y.size(); ++i)
      ASSERT_TRUE(got.y[i] == whole.y[i] || (std::isnan(got.y[i]) && std::isnan(whole.y[i]))) << i;
    EXPECT_EQ(got.note, whole.note);
  }
}

}  // namespace
}  // namespace korvane::readers
