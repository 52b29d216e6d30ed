/*
 * Checks the spectrum analysis stage by stage, largely through tables of cases: preparing the
 * spectrum, selecting peaks, matching harmonics, estimating the rotation frequency 1X and relating
 * peaks to it. Many spectra are a 1 Hz grid with a flat floor and a few raised lines, so a line's
 * index is also its frequency and the expected values can be worked out by hand. The rotation
 * tests share check_rotation, which compares doubles exactly. No test changes state that another
 * one reads, so their order does not matter.
 */
#include "analysis/frequency_analysis.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace korvane::analysis {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One raised line of a synthetic spectrum, placed by its position in the array and not by its
// frequency; the two are the same number only on a grid of 1 Hz steps.
struct Line {
  size_t index;
  double amplitude;
};

// n lines at i × df Hz.
std::vector<double> grid(size_t n, double df) {
  std::vector<double> f(n);
  // Multiplying, rather than adding up steps, keeps rounding from piling up along the grid; with
  // steps of 0.125 or 0.25 Hz the frequencies used here are exact.
  for (size_t i = 0; i < n; ++i) f[i] = static_cast<double>(i) * df;
  return f;
}

// n amplitudes at `floor` with the given lines raised.
std::vector<double> amplitudes(size_t n, std::vector<Line> lines, double floor = 0) {
  std::vector<double> a(n, floor);
  // An index must be below n, as nothing checks it here; if one is given twice, the later line
  // wins.
  for (const Line& l : lines) a[l.index] = l.amplitude;
  return a;
}

// Unwraps a spectrum that is expected to be valid. A refusal is recorded as a failure, but the
// test goes on with an empty spectrum, because a function that returns a value cannot use ASSERT.
PreparedSpectrum prepared(std::vector<double> f, const std::vector<double>& a) {
  Result<PreparedSpectrum> s = prepare_spectrum(std::move(f), a);
  EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error());
  return s.ok() ? std::move(s).value() : PreparedSpectrum{};
}

// Keeps the order of the candidates, so comparing with an expected list checks their order as well
// as their number.
std::vector<std::uint64_t> candidate_indices(const PreparedSpectrum& s) {
  std::vector<std::uint64_t> out;
  for (const LocalCandidate& c : s.candidates) out.push_back(c.index);
  return out;
}

// Each spectrum must be refused with exactly this message, so the cases also fix which check comes
// first: one frequency against two amplitudes is both unequal and too short, and the unequal
// length is what is reported.
TEST(FrequencyAnalysis, RefusesBadSpectra) {
  struct Case {
    std::vector<double> f, a;
    const char* message;
  } cases[] = {
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4}, "Честотният и амплитудният масив са с различна дължина: 5 срещу 4."},
      {{1}, {1, 2}, "Честотният и амплитудният масив са с различна дължина: 1 срещу 2."},
      {{1, 2}, {1, 2}, "Необходими са поне 3 спектрални линии."},
      {{}, {}, "Необходими са поне 3 спектрални линии."},
      {{1, kNaN, 3}, {1, 2, 3}, "Спектърът съдържа невалидна честота."},
      {{1, 2, kInf}, {1, 2, 3}, "Спектърът съдържа невалидна честота."},
      {{-kInf, 2, 3}, {1, 2, 3}, "Спектърът съдържа невалидна честота."},
      {{1, 3, 2}, {1, 2, 3}, "Честотният масив трябва да бъде подреден във възходящ ред."},
      // The first offending line decides.
      {{3, 2, kNaN}, {1, 2, 3}, "Честотният масив трябва да бъде подреден във възходящ ред."},
      {{1, kNaN, 0}, {1, 2, 3}, "Спектърът съдържа невалидна честота."},
      {{5, 5, 5}, {1, 2, 3}, "Не може да се определи честотната стъпка Δf."},
      // A difference that overflows to infinity is no step.
      {{-1.7e308, 1.7e308, 1.7e308}, {1, 2, 3}, "Не може да се определи честотната стъпка Δf."},
  };
  for (const Case& c : cases) {
    Result<FrequencyAnalysisResult> r = analyze_frequency_spectrum(c.f, c.a, 10.0, "entered", std::nullopt);
    // Stops here on an unexpected success, since the next line reads the error, which only a
    // failed result has.
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.error(), c.message);
  }
}

// The step is the median of the non-zero differences: 0, 1, 3, 6 has steps 1, 2, 3 and gives 2,
// while 0, 1, 3, 6, 10 gives (2 + 3) / 2 = 2.5. A candidate must exceed both neighbours. The 0 Hz
// line is not one itself but still counts as a neighbour: beside its 10, the 2 at 1 Hz is no
// candidate.
TEST(FrequencyAnalysis, PreparesStepAmplitudesAndCandidates) {
  struct Case {
    const char* name;
    std::vector<double> f, a;
    double df, max_amplitude;
    std::vector<std::uint64_t> candidates;
  } cases[] = {
      {"zero difference ignored", {0, 1, 1, 2}, {0, 1, 0, 0}, 1, 1, {1}},
      {"signs dropped", {1, 2, 3}, {-4, -9, -4}, 1, 9, {1}},
      {"0 Hz line neither max nor candidate", {-1, 0, 1, 2}, {1, 10, 2, 1}, 1, 2, {}},
      {"plateau", {1, 2, 3, 4}, {1, 5, 5, 1}, 1, 5, {}},
      {"all zero", {1, 2, 3, 4}, {0, 0, 0, 0}, 1, 0, {}},
      {"non-finite amplitudes count as 0", {1, 2, 3, 4, 5}, {1, kNaN, 3, -kInf, 1}, 1, 3, {2}},
      {"median of an odd count", {0, 1, 3, 6}, {0, 1, 0, 0}, 2, 1, {1}},
      {"median of an even count", {0, 1, 3, 6, 10}, {0, 1, 0, 1, 0}, 2.5, 1, {1, 3}},
      // The mean of the two middle steps exists although their sum overflows.
      {"huge steps", {-1.5e308, 0, 1.5e308}, {0, 1, 0}, 1.5e308, 0, {}},
  };
  for (const Case& c : cases) {
    PreparedSpectrum s = prepared(c.f, c.a);
    EXPECT_EQ(s.df, c.df) << c.name;
    EXPECT_EQ(s.max_amplitude, c.max_amplitude) << c.name;
    EXPECT_EQ(candidate_indices(s), c.candidates) << c.name;
  }
}

// The values come unsorted and repeated ones count each time: 5, 5, 1, 9, 9, 1 has the middle pair
// 5 and 5. An empty list gives 0 and not NaN, and an even count gives the mean of the middle two.
TEST(FrequencyAnalysis, MedianOfSmallCounts) {
  struct Case {
    std::vector<double> values;
    double median;
  } cases[] = {{{}, 0}, {{7}, 7}, {{3, 1, 2}, 2}, {{4, 1, 3, 2}, 2.5}, {{5, 5, 1, 9, 9, 1}, 5}};
  for (Case& c : cases) EXPECT_EQ(median_of(c.values), c.median);
}

// The stronger peak wins when two lie no more than the separation apart, and the survivors come
// out by index. With separation 3, the peak at 23 falls to the one at 20; having been dropped it
// blocks nothing, so 26 stays although it is only 3 lines from 23.
TEST(FrequencyAnalysis, SignificantPeaksSeparationAndOrder) {
  struct Case {
    const char* name;
    std::vector<Line> peaks;
    std::uint64_t separation;
    std::vector<std::uint64_t> accepted;
  } cases[] = {
      {"3 lines apart", {{20, 5}, {23, 4}}, 3, {20}},
      {"4 lines apart", {{20, 5}, {24, 4}}, 3, {20, 24}},
      {"larger one later", {{20, 4}, {23, 5}}, 3, {23}},
      {"equal amplitudes: lower index", {{20, 5}, {23, 5}}, 3, {20}},
      {"only accepted peaks block", {{20, 5}, {23, 4}, {26, 3}}, 3, {20, 26}},
      {"ascending index whatever the amplitudes", {{60, 1}, {20, 2}, {40, 3}}, 3, {20, 40, 60}},
      {"no separation", {{20, 5}, {22, 4}}, 0, {20, 22}},
  };
  for (const Case& c : cases) {
    // The separation is set after the defaults are filled in, so the value of the case, 0
    // included, reaches the selection unchanged.
    FrequencyAnalysisSettings e = effective_settings({});
    e.separation_bins = c.separation;
    // The floor is 0 and no raised line is below a third of the largest, so the separation alone
    // decides these cases, not the thresholds.
    const std::vector<ProminentPeak> peaks =
        select_significant_peaks(prepared(grid(80, 1), amplitudes(80, c.peaks)), e);
    std::vector<std::uint64_t> got;
    for (const ProminentPeak& p : peaks) got.push_back(p.index);
    EXPECT_EQ(got, c.accepted) << c.name;
  }
}

// A peak's background is the median of the lines around it, up to 10 on each side by default,
// without the guard of 2 on each side. Its prominence is the amplitude minus that background.
TEST(FrequencyAnalysis, BackgroundWindowAndThresholds) {
  // Line 1 beside the start: the window 0..11 minus the guard 0..3 leaves lines 4..11.
  std::vector<double> edge(30, 100.0);
  // The guard lines beside the peak hold 0.5 and the lines from 12 on hold 100, so a window or
  // guard of the wrong width would move the median.
  edge[0] = 0.5, edge[1] = 10, edge[2] = 0.5, edge[3] = 0.5;
  for (size_t i = 4; i <= 11; ++i) edge[i] = static_cast<double>(i - 3);
  // Line 40 inside: lines 30..37 and 43..50 hold 16 values, median (3 + 4) / 2.
  std::vector<double> inner(80, 0.0);
  // Both sides climb from 0 at the window's outer edge to 7 at the guard, so each value occurs
  // twice among the 16.
  for (size_t i = 0; i < 8; ++i) inner[30 + i] = inner[50 - i] = static_cast<double>(i);
  inner[40] = 20;
  // T is the ratio times the largest amplitude: 0.015 × 100 = 1.5 just keeps the peak of 1.5, and
  // 0.02 × 100 = 2 drops it, though its prominence is 0.5 both times. Where the guard covers the
  // whole spectrum, the background is 0 and the prominence equals the amplitude.
  struct Case {
    const char* name;
    std::vector<double> a;
    FrequencyAnalysisSettings settings;
    std::vector<ProminentPeak> expected;
  } cases[] = {
      {"window clipped at line 0", edge, {}, {{1, 1, 10, 4.5, 5.5}}},
      {"window inside", inner, {}, {{40, 40, 20, 3.5, 16.5}}},
      {"nothing outside the guard",
       {1, 5, 1},
       {.prominence_half_window_bins = 2, .prominence_guard_bins = 1},
       {{1, 1, 5, 0, 5}}},
      // Floor 1: prominences 0.5 (= P, kept) and 0.4 (dropped).
      {"prominence at least P",
       amplitudes(60, {{10, 100}, {30, 1.5}, {50, 1.4}}, 1),
       {},
       {{10, 10, 100, 1, 99}, {30, 30, 1.5, 1, 0.5}}},
      {"amplitude at least T",
       amplitudes(60, {{10, 100}, {30, 1.5}, {50, 1.4}}, 1),
       {.global_threshold_ratio = 0.015},
       {{10, 10, 100, 1, 99}, {30, 30, 1.5, 1, 0.5}}},
      {"amplitude below T",
       amplitudes(60, {{10, 100}, {30, 1.5}}, 1),
       {.global_threshold_ratio = 0.02},
       {{10, 10, 100, 1, 99}}},
      {"all zero", amplitudes(60, {}), {}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<ProminentPeak> got =
        select_significant_peaks(prepared(grid(c.a.size(), 1), c.a), effective_settings(c.settings));
    // The loop below indexes the expected peaks by the number found, so the counts must agree
    // before it starts.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      const ProminentPeak &g = got[i], &x = c.expected[i];
      EXPECT_EQ(g.index, x.index) << c.name;
      EXPECT_EQ(g.frequency, x.frequency) << c.name;
      EXPECT_EQ(g.amplitude, x.amplitude) << c.name;
      EXPECT_EQ(g.background, x.background) << c.name;
      EXPECT_EQ(g.prominence, x.prominence) << c.name;
    }
  }
}

// The arguments after the candidates are 1X, the highest order and the tolerance in Hz, so the
// targets are 10, 20, 30 and 40 Hz. An order without a candidate in reach is left out of the
// result.
TEST(FrequencyAnalysis, MatchHarmonicsTakesTheNearestWithinTolerance) {
  const std::vector<LocalCandidate> c = {{1, 9.6, 1}, {2, 10.3, 1}, {3, 19.0, 1}, {4, 29.5, 1}, {5, 30.5, 1}};
  std::vector<std::uint64_t> orders, indices;
  for (const HarmonicMatch& m : match_harmonics(c, 10.0, 4, 1.0)) {
    orders.push_back(m.order);
    indices.push_back(m.index);
  }
  // 10.3 is nearer than 9.6; 19.0 is just within 1.0 of 20; 29.5 and 30.5 are equally near 30
  // and the earlier stays; nothing near 40.
  EXPECT_EQ(orders, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(indices, (std::vector<std::uint64_t>{2, 3, 4}));
  // One candidate may serve two orders.
  EXPECT_EQ(match_harmonics(std::vector<LocalCandidate>{{1, 0.5, 1}}, 0.1, 3, 1.0).size(), 3u);
}

// The input of one estimate_rotation call with its expected outcome. The last two fields default
// to empty, so a row names a fit error only for a harmonic fit and a peak index only for an
// interpolation.
struct RotationCase {
  const char* name;
  std::vector<double> f;  // empty: 100 lines of 1 Hz
  std::vector<double> a;
  std::optional<double> reference;
  const char* status;
  const char* method;
  const char* confidence;
  std::optional<double> resolved;
  std::vector<std::uint64_t> orders;
  std::optional<double> fit_error = std::nullopt;
  std::optional<std::uint64_t> interpolation_index = std::nullopt;
};

void check_rotation(const RotationCase& c) {
  std::vector<double> f = c.f.empty() ? grid(c.a.size(), 1) : c.f;
  const RotationEstimate r = estimate_rotation(c.reference, c.status, prepared(f, c.a), effective_settings({}));
  EXPECT_EQ(r.method, c.method) << c.name;
  EXPECT_EQ(r.confidence, c.confidence) << c.name;
  EXPECT_EQ(r.resolved_frequency_hz, c.resolved) << c.name;
  EXPECT_EQ(r.harmonic_orders, c.orders) << c.name;
  EXPECT_EQ(r.fit_error_percent, c.fit_error) << c.name;
  EXPECT_EQ(r.interpolation_peak_index, c.interpolation_index) << c.name;
  // An unusable reference is not echoed back: -10 or infinity as input must leave these fields
  // empty, just as a missing reference does.
  if (r.method == "unavailable") {
    EXPECT_FALSE(r.input_frequency_hz || r.input_rpm || r.resolved_rpm) << c.name;
  } else {
    // Rows that expect any method but "unavailable" must give both a reference and a resolved
    // frequency, since both are dereferenced here.
    EXPECT_EQ(r.input_frequency_hz, c.reference) << c.name;
    EXPECT_EQ(r.input_rpm, 60 * *c.reference) << c.name;
    EXPECT_EQ(r.resolved_rpm, 60 * *c.resolved) << c.name;
  }
}

// The cases walk down a ladder. Without a finite positive reference nothing is estimated; the
// status "measured" keeps the reference as it is; otherwise a harmonic fit needs at least three
// orders, then a peak near the reference is interpolated, and failing that the entered value
// stands with low confidence.
TEST(FrequencyAnalysis, RotationOutcomes) {
  const std::vector<double> series5 = amplitudes(100, {{10, 1}, {20, 1}, {30, 1}, {40, 1}, {50, 1}});
  const std::vector<double> series3 = amplitudes(100, {{10, 1}, {20, 1}, {30, 1}});
  const std::vector<double> zero(100, 0.0);
  // Status words are compared without letter case or surrounding blanks, the no-break space
  // included. For measured values the last candidate sets the highest order: 95 / 10.2 allows 9,
  // whereas 40 / 10.2 would allow only 3 and miss 4X. Order 1 is tried even when the last
  // candidate lies below 1X, as at 9 Hz.
  const RotationCase cases[] = {
      {"no reference", {}, series3, std::nullopt, "measured", "unavailable", "unavailable", {}, {}},
      {"zero reference", {}, series3, 0.0, "measured", "unavailable", "unavailable", {}, {}},
      {"negative reference", {}, series3, -10.0, "entered", "unavailable", "unavailable", {}, {}},
      {"infinite reference", {}, series3, kInf, "measured", "unavailable", "unavailable", {}, {}},
      {"NaN reference", {}, series3, kNaN, "measured", "unavailable", "unavailable", {}, {}},
      // Orders 1, 2 and 4 (41 Hz is within one step of 40); nothing near 30.
      {"measured",
       {},
       amplitudes(100, {{10, 1}, {20, 1}, {41, 1}}),
       10.0,
       " \u00a0Measured\t",
       "measured",
       "reference",
       10.0,
       {1, 2, 4}},
      {"measured on zeros", {}, zero, 10.0, "MEASURED", "measured", "reference", 10.0, {}},
      {"measured, candidates below 1X",
       {},
       amplitudes(100, {{9, 1}}),
       10.0,
       "measured",
       "measured",
       "reference",
       10.0,
       {1}},
      // The highest order follows the last local candidate (95 Hz), also below the harmonic floor.
      {"measured, orders up to the last candidate",
       {},
       amplitudes(100, {{10, 1}, {20, 1}, {40, 1}, {95, 0.001}}),
       10.2,
       "measured",
       "measured",
       "reference",
       10.2,
       {1, 2, 4}},
      {"fit of five orders", {}, series5, 10.3, "entered", "harmonic_fit", "high", 10.0, {1, 2, 3, 4, 5}, 0.0},
      {"fit, empty status", {}, series5, 9.6, "", "harmonic_fit", "high", 10.0, {1, 2, 3, 4, 5}, 0.0},
      {"fit, other word", {}, series5, 10.3, "tachometer", "harmonic_fit", "high", 10.0, {1, 2, 3, 4, 5}, 0.0},
      {"fit of three orders", {}, series3, 10.3, "entered", "harmonic_fit", "medium", 10.0, {1, 2, 3}, 0.0},
      {"two candidates: interpolation",
       {},
       amplitudes(100, {{10, 1}, {20, 1}}),
       10.3,
       "entered",
       "peak_interpolation",
       "low",
       10.0,
       {},
       std::nullopt,
       10},
      {"entered on zeros", {}, zero, 10.0, "entered", "entered", "low", 10.0, {}},
      {"reference beyond the window", {}, amplitudes(100, {{50, 1}}), 10.0, "entered", "entered", "low", 10.0, {}},
      {"interpolation floor", {}, amplitudes(100, {{10, 0.5}, {50, 100}}), 10.0, "entered", "entered", "low", 10.0, {}},
  };
  for (const RotationCase& c : cases) check_rotation(c);
}

// Fixes how competing fits are ranked: more matched orders come before a wider span and before a
// smaller error, a wider span comes before a larger score, and a full tie keeps the first fit. The
// reference of 10.25 Hz lies midway between both fundamentals, so closeness favours neither.
TEST(FrequencyAnalysis, FitChoiceBetweenSeries) {
  // 0.125 Hz lines up to 42.875 Hz (highest order 4); a series at 10 Hz (lines 80, 160, 240) and
  // one at 10.5 Hz (lines 84, 168, 252, 336): both fundamentals lie in the band of 10.25 Hz.
  const std::vector<double> f = grid(344, 0.125);
  const auto lines = [](std::vector<Line> l) { return amplitudes(344, std::move(l)); };
  const RotationCase cases[] = {
      {"full tie: the first fit stays",
       f,
       lines({{80, 1}, {160, 1}, {240, 1}, {84, 1}, {168, 1}, {252, 1}}),
       10.25,
       "entered",
       "harmonic_fit",
       "medium",
       10.0,
       {1, 2, 3},
       0.0},
      {"larger score wins",
       f,
       lines({{80, 1}, {160, 1}, {240, 1}, {84, 2}, {168, 2}, {252, 2}}),
       10.25,
       "entered",
       "harmonic_fit",
       "medium",
       10.5,
       {1, 2, 3},
       0.0},
      {"smaller score loses",
       f,
       lines({{80, 2}, {160, 2}, {240, 2}, {84, 1}, {168, 1}, {252, 1}}),
       10.25,
       "entered",
       "harmonic_fit",
       "medium",
       10.0,
       {1, 2, 3},
       0.0},
      {"larger span wins",
       f,
       lines({{80, 2}, {160, 2}, {240, 2}, {84, 1}, {168, 1}, {336, 1}}),
       10.25,
       "entered",
       "harmonic_fit",
       "medium",
       10.5,
       {1, 2, 4},
       0.0},
      // Up to 52.875 Hz (highest order 5): four orders at 10 Hz against orders 1, 2, 5 at 10.5 Hz.
      {"more matches win over a larger span",
       grid(424, 0.125),
       amplitudes(424, {{80, 1}, {160, 1}, {240, 1}, {320, 1}, {84, 2}, {168, 2}, {420, 2}}),
       10.25,
       "entered",
       "harmonic_fit",
       "high",
       10.0,
       {1, 2, 3, 4},
       0.0},
  };
  for (const RotationCase& c : cases) check_rotation(c);

  // More matches win over a smaller error: four orders at 10 Hz with 4X at 40.125 Hz against an
  // exact, stronger series of three at 10.5 Hz.
  const RotationEstimate r = estimate_rotation(
      10.25, "entered", prepared(f, lines({{80, 1}, {160, 1}, {240, 1}, {321, 1}, {84, 2}, {168, 2}, {252, 2}})),
      effective_settings({}));
  EXPECT_EQ(r.method, "harmonic_fit");
  EXPECT_EQ(r.harmonic_orders, (std::vector<std::uint64_t>{1, 2, 3, 4}));
  // Least squares over the orders: (1 × 10 + 2 × 20 + 3 × 30 + 4 × 40.125) / (1 + 4 + 9 + 16) =
  // 300.5 / 30, about 10.017 Hz.
  EXPECT_NEAR(*r.resolved_frequency_hz, 300.5 / 30, 1e-12);
  // Confirms that the winning fit really has an error, without which the case would not set match
  // count against exactness.
  EXPECT_GT(*r.fit_error_percent, 0.0);
}

TEST(FrequencyAnalysis, Interpolation) {
  // Freqs with line 11 repeating line 10's frequency: the step falls back to Δf.
  std::vector<double> repeated = grid(100, 1);
  for (size_t i = 11; i < 100; ++i) repeated[i] = static_cast<double>(i - 1);
  // The vertex for amplitudes 1, 4, 2 on a log scale; in base 2 it is 0.5 × (0 - 1) / (0 - 4 + 1)
  // = 1/6 of a line. A plain parabola would give 0.1, so the case tells the two apart. A zero
  // neighbour has no logarithm, and there the plain form gives 0.5 × (0 - 2) / (0 - 8 + 2) = 1/6.
  const double log_offset = 0.5 * (std::log(1.0) - std::log(2.0)) / (std::log(1.0) - 2 * std::log(4.0) + std::log(2.0));
  const RotationCase cases[] = {
      {"symmetric",
       {},
       amplitudes(100, {{9, 1}, {10, 4}, {11, 1}}),
       10.3,
       "entered",
       "peak_interpolation",
       "low",
       10.0,
       {},
       std::nullopt,
       10},
      {"log parabola",
       {},
       amplitudes(100, {{9, 1}, {10, 4}, {11, 2}}),
       10.3,
       "entered",
       "peak_interpolation",
       "low",
       10.0 + log_offset,
       {},
       std::nullopt,
       10},
      {"zero neighbour: plain parabola",
       {},
       amplitudes(100, {{10, 4}, {11, 2}}),
       10.3,
       "entered",
       "peak_interpolation",
       "low",
       10.0 + 1.0 / 6.0,
       {},
       std::nullopt,
       10},
      {"limited to 1.05 X",
       {},
       amplitudes(100, {{9, 1}, {10, 4}, {11, 3.9}}),
       9.6,
       "entered",
       "peak_interpolation",
       "low",
       1.05 * 9.6,
       {},
       std::nullopt,
       10},
      {"limited to 0.95 X",
       {},
       amplitudes(100, {{9, 3.9}, {10, 4}, {11, 1}}),
       10.4,
       "entered",
       "peak_interpolation",
       "low",
       0.95 * 10.4,
       {},
       std::nullopt,
       10},
      {"equal candidates: the higher index",
       grid(100, 0.25),
       amplitudes(100, {{39, 4}, {41, 4}}),
       10.0,
       "entered",
       "peak_interpolation",
       "low",
       10.25,
       {},
       std::nullopt,
       41},
      {"no step to the next line",
       repeated,
       amplitudes(100, {{9, 1}, {10, 4}, {11, 2}}),
       10.3,
       "entered",
       "peak_interpolation",
       "low",
       10.0 + log_offset,
       {},
       std::nullopt,
       10},
  };
  for (const RotationCase& c : cases) check_rotation(c);
}

TEST(FrequencyAnalysis, FitKeepsTheStrongestCandidatesLowerFrequenciesFirst) {
  // 1X..3X strong at 100 Hz, a weak 4X at 400 Hz and 2100 further candidates beyond any order's
  // reach: only 2048 candidates enter the fit.
  const auto spectrum = [](double others) {
    std::vector<Line> lines = {{100, 10}, {200, 10}, {300, 10}, {400, 1}};
    // Every second line from 5301 to 9499 is raised, so each stands between zeros and is a local
    // maximum. Fifty orders of a fundamental 5% above 100 Hz reach only 5250 Hz.
    for (size_t i = 0; i < 2100; ++i) lines.push_back({5301 + 2 * i, others});
    return amplitudes(9600, lines);
  };
  // There are 2104 candidates for 2048 places. At equal amplitude the lower frequency goes first
  // and 400 Hz stays; once the others have amplitude 2, they fill the places after the three
  // strong lines and 400 Hz drops out, which lowers the confidence to medium.
  const RotationCase cases[] = {
      {"equal amplitudes: 4X kept",
       grid(9600, 1),
       spectrum(1),
       100.0,
       "entered",
       "harmonic_fit",
       "high",
       100.0,
       {1, 2, 3, 4},
       0.0},
      {"stronger others: 4X dropped",
       grid(9600, 1),
       spectrum(2),
       100.0,
       "entered",
       "harmonic_fit",
       "medium",
       100.0,
       {1, 2, 3},
       0.0},
  };
  for (const RotationCase& c : cases) check_rotation(c);
}

// The tolerance is in lines and scales with the step: 30 Hz counts as 1/3X at a 5 Hz step, being
// 3.33 Hz off with 3.75 allowed, but not at 1 Hz. Whole multiples are tried first, so 99.5 Hz is
// 1X and not sub-synchronous. Below 1X the given tolerance is not the limit: 50.6 Hz is 1/2X even
// at 0.1.
TEST(FrequencyAnalysis, Classification) {
  struct Case {
    double f, x, df, tolerance;
    const char* classification;
    std::optional<double> order;
    std::optional<std::string> relation;
    // Signed percentage of the related frequency, not of 1X: 250.5 against 250 Hz gives 0.2. It is
    // empty exactly where the relation is.
    std::optional<double> deviation;
  } cases[] = {
      {100, 100, 1, 0.75, "harmonic", 1.0, "1X", 0.0},
      {400, 100, 1, 0.75, "harmonic", 4.0, "4X", 0.0},
      {99.5, 100, 1, 0.75, "harmonic", 0.995, "1X", -0.5},
      {300.5, 100, 1, 0.75, "harmonic", 3.005, "3X", (300.5 - 300.0) / 300.0 * 100},
      {300.5, 100, 1, 0.1, "non_synchronous", 3.005, std::nullopt, std::nullopt},
      {30, 100, 5, 0.75, "sub_synchronous", 0.3, "1/3X", (30 - 100.0 / 3) / (100.0 / 3) * 100},
      {30, 100, 1, 0.75, "sub_synchronous", 0.3, std::nullopt, std::nullopt},
      {50.6, 100, 1, 0.1, "sub_synchronous", 0.506, "1/2X", (50.6 - 50) / 50 * 100},
      {66.7, 100, 1, 0.75, "sub_synchronous", 0.667, "2/3X", (66.7 - 200.0 / 3) / (200.0 / 3) * 100},
      {25, 100, 1, 0.75, "sub_synchronous", 0.25, "1/4X", 0.0},
      {75, 100, 1, 0.75, "sub_synchronous", 0.75, "3/4X", 0.0},
      {250.5, 100, 1, 0.75, "fractional", 2.505, "2.5X", 0.2},
      {150, 100, 1, 0.75, "fractional", 1.5, "1.5X", 0.0},
      {120, 100, 1, 0.75, "non_synchronous", 1.2, std::nullopt, std::nullopt},
      {251, 100, 1, 0.75, "non_synchronous", 2.51, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Index, background and prominence are fixed values that the classification must hand through
    // unchanged.
    const std::vector<ProminentPeak> in = {{7, c.f, 2.0, 0.5, 1.5}};
    const std::vector<SignificantPeak> out = classify_significant_peaks(in, c.x, c.df, c.tolerance);
    ASSERT_EQ(out.size(), 1u);
    const SignificantPeak& p = out[0];
    const std::string name = std::to_string(c.f) + " Hz at tolerance " + std::to_string(c.tolerance);
    EXPECT_EQ(p.classification, c.classification) << name;
    ASSERT_TRUE(p.order) << name;
    // The order comes from a division and is written here as a decimal, so a difference of a few
    // last places is allowed.
    EXPECT_DOUBLE_EQ(*p.order, *c.order) << name;
    EXPECT_EQ(p.relation, c.relation) << name;
    ASSERT_EQ(p.deviation_percent.has_value(), c.deviation.has_value()) << name;
    if (c.deviation) {
      EXPECT_DOUBLE_EQ(*p.deviation_percent, *c.deviation) << name;
    }
    // The id counts the position in the list from 1; it has nothing to do with the line index 7.
    EXPECT_EQ(p.id, "peak-1");
    EXPECT_EQ(p.index, 7u);
    EXPECT_EQ(p.background, 0.5);
    EXPECT_EQ(p.prominence, 1.5);
  }
}

// Without a 1X, or with 1X at 0, which cannot be divided by, the peaks must still all come back,
// numbered in their order but with no order, relation or deviation.
TEST(FrequencyAnalysis, UnclassifiedWithoutOneX) {
  const std::vector<ProminentPeak> in = {{3, 3, 1, 0, 1}, {9, 9, 2, 0, 2}};
  for (std::optional<double> x : {std::optional<double>(), std::optional<double>(0.0)}) {
    const std::vector<SignificantPeak> out = classify_significant_peaks(in, x, 1, 0.75);
    ASSERT_EQ(out.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(out[i].id, "peak-" + std::to_string(i + 1));
      EXPECT_EQ(out[i].classification, "unclassified");
      EXPECT_FALSE(out[i].order || out[i].relation || out[i].deviation_percent);
    }
  }
}

// Fractions are cut off, and values that a 64-bit count cannot hold go to the nearer end, NaN to
// 0; a plain cast of them would be undefined. Just below 2^64 doubles lie 2048 apart, hence the
// largest one ending in 549568.
TEST(FrequencyAnalysis, SaturatingCount) {
  struct Case {
    double v;
    std::uint64_t count;
  } cases[] = {
      {kNaN, 0},
      {-kInf, 0},
      {-1, 0},
      {-0.0, 0},
      {0, 0},
      {2.7, 2},
      {18446744073709549568.0, 18446744073709549568u},  // the largest double below 2^64
      {18446744073709551616.0, UINT64_MAX},
      {1e300, UINT64_MAX},
      {kInf, UINT64_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(saturating_count(c.v), c.count) << c.v;
}

TEST(FrequencyAnalysis, SubnormalReferenceSaturatesOrderCounts) {
  // f / 1X overflows to infinity: the order limits saturate at 50 and the harmonic number at
  // its maximum instead of being undefined.
  const double tiny = std::numeric_limits<double>::denorm_min();
  const std::vector<double> a = amplitudes(20, {{1, 1}, {6, 0.5}});

  Result<FrequencyAnalysisResult> measured = analyze_frequency_spectrum(grid(20, 1), a, tiny, "measured", std::nullopt);
  ASSERT_TRUE(measured.ok());
  std::vector<std::uint64_t> all(50);
  // The orders expected are 1 to 50 without a gap, all served by the one candidate at 1 Hz.
  for (size_t i = 0; i < 50; ++i) all[i] = i + 1;
  EXPECT_EQ(measured->rotation.harmonic_orders, all);  // every order's target lies within Δf of 1 Hz

  FrequencyAnalysisSettings wide;
  // Even 2^64 - 1 times the reference is still practically 0 Hz, so two lines of tolerance, 2 Hz
  // here, take in the peak at 1 Hz but not the one at 6 Hz.
  wide.harmonic_classification_tolerance_bins = 2;
  Result<FrequencyAnalysisResult> entered = analyze_frequency_spectrum(grid(20, 1), a, tiny, "entered", wide);
  ASSERT_TRUE(entered.ok());
  EXPECT_EQ(entered->rotation.method, "peak_interpolation");
  // Both limits, 5% below and above the smallest double, round back to that double, so the result
  // is exactly the reference although the peak lies at 1 Hz.
  EXPECT_EQ(entered->rotation.resolved_frequency_hz, tiny);
  ASSERT_EQ(entered->significant_peaks.size(), 2u);
  const SignificantPeak& first = entered->significant_peaks[0];
  EXPECT_EQ(first.classification, "harmonic");
  EXPECT_EQ(first.relation, "18446744073709551615X");
  EXPECT_EQ(first.deviation_percent, 0.0);
  EXPECT_EQ(entered->significant_peaks[1].classification, "non_synchronous");
}

}  // namespace
}  // namespace korvane::analysis
