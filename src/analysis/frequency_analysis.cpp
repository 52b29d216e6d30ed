/*
 * Turns a vibration-style list of frequencies and amplitudes into a rotation estimate (1X) and a
 * list of labelled peaks. The work runs one way: the spectrum is checked and reduced to its local
 * maxima, the settings are limited to usable ranges, 1X is estimated near the caller's reference,
 * and the prominent peaks are then named by their ratio to that 1X. Steps after the first read the
 * same PreparedSpectrum, whose candidates stay in ascending frequency because harmonic matching
 * uses binary search on them. Classification has to come after the rotation estimate, since it
 * uses the resolved frequency and not the one entered.
 */
#include "analysis/frequency_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/number_format.h"
#include "core/text.h"

namespace korvane::analysis {
namespace {

constexpr std::uint64_t kHighestOrder = 50;
// Each candidate seeds its own fit, with up to two passes over as many as 50 orders, so this cap
// bounds the work on a noisy spectrum.
constexpr size_t kMaxFitCandidates = 2048;
constexpr size_t kFewestFitMatches = 3;
// Errors closer than this count as equal, so rounding noise does not decide between two fits and
// the score does.
constexpr double kFitErrorMargin = 1e-12;
constexpr double kRpmPerHz = 60.0;
constexpr double kFractionTolerance = 0.75;  // in frequency steps, whatever the setting

// The negated comparison also catches NaN, which becomes the lower bound.
double clamp_float(double v, double lo, double hi) {
  // Raise to the lower bound first, then lower to the upper one.
  if (!(v >= lo)) v = lo;
  if (v > hi) v = hi;
  return v;
}

// floor/round of a quotient as an order count, limited to 1..kHighestOrder.
std::uint64_t order_limit(double v) { return std::clamp<std::uint64_t>(saturating_count(v), 1, kHighestOrder); }

// The accepted fundamentals: within 5 % of the reference, both ends included. A reference of 25 Hz
// gives 23.75 to 26.25 Hz.
struct Band {
  double lo, hi;
  explicit Band(double reference) : lo(0.95 * reference), hi(1.05 * reference) {}
  bool contains(double f) const { return f >= lo && f <= hi; }
  double limit(double f) const { return std::min(std::max(f, lo), hi); }
};

// match_harmonics into a reused buffer.
void match_harmonics_into(std::vector<HarmonicMatch>& matches, std::span<const LocalCandidate> candidates, double f0,
                          std::uint64_t highest_order, double tolerance) {
  matches.clear();
  for (std::uint64_t m = 1; m <= highest_order; ++m) {
    const double target = static_cast<double>(m) * f0;
    // The candidates must be in ascending frequency. The nearest one to the target is either the
    // first at or above it or the one just before, so only the neighbourhood of this position is
    // looked at.
    const auto it = std::lower_bound(candidates.begin(), candidates.end(), target,
                                     [](const LocalCandidate& c, double t) { return c.frequency < t; });
    const size_t lo = static_cast<size_t>(it - candidates.begin());
    const LocalCandidate* chosen = nullptr;
    double chosen_distance = 0;
    for (size_t pos = lo > 0 ? lo - 1 : 0; pos <= lo + 1 && pos < candidates.size(); ++pos) {
      const double distance = std::fabs(candidates[pos].frequency - target);
      if (!(distance <= tolerance)) continue;
      // On equal distances the lower frequency stays, because only a strictly smaller distance
      // replaces it.
      if (!chosen || distance < chosen_distance) {
        chosen = &candidates[pos];
        chosen_distance = distance;
      }
    }
    // An order without a candidate in tolerance is skipped, so the matches may have gaps but their
    // orders always rise; better_fit relies on this for the span.
    if (chosen) matches.push_back({m, chosen->index, chosen->frequency, chosen->amplitude});
  }
}

struct HarmonicFit {
  std::vector<HarmonicMatch> matches;
  double fundamental = 0;
  double error_percent = 0;
  double score = 0;
};

// Σ(order × frequency) / Σ(order²): the least-squares fundamental of the matches.
double fitted_fundamental(std::span<const HarmonicMatch> matches) {
  // Higher orders weigh more, as an error in their frequency is divided by the order. Orders 1, 2,
  // 3 at 25.0, 50.2 and 75.3 Hz give 351.3 / 14 = 25.093 Hz. The matches must not be empty, or
  // this divides zero by zero.
  double num = 0, den = 0;
  for (const HarmonicMatch& m : matches) {
    const double k = static_cast<double>(m.order);
    num += k * m.frequency;
    den += k * k;
  }
  return num / den;
}

// Compares in turn the number of matches, the range of orders they cover, the error and the score.
// With three matches each, orders 1, 2, 5 (range 4) beat 1, 2, 3 (range 2). Both fits need at
// least one match. A complete tie returns false, so the earlier fit stays.
bool better_fit(const HarmonicFit& fit, const HarmonicFit& best) {
  if (fit.matches.size() != best.matches.size()) return fit.matches.size() > best.matches.size();
  const auto span = [](const HarmonicFit& f) { return f.matches.back().order - f.matches.front().order; };
  if (span(fit) != span(best)) return span(fit) > span(best);
  if (std::fabs(fit.error_percent - best.error_percent) > kFitErrorMargin)
    return fit.error_percent < best.error_percent;
  return fit.score > best.score;
}

// Lets every candidate propose a fundamental, refines it in two passes and keeps the best result.
// Returns nothing when no proposal keeps three matches and stays within the band throughout.
std::optional<HarmonicFit> fit_harmonic_series(std::vector<LocalCandidate> candidates, double reference,
                                               const PreparedSpectrum& spectrum) {
  if (candidates.size() > kMaxFitCandidates) {
    // The strongest first, equal amplitudes in ascending index: the order of a stable sort by
    // amplitude of the index-ordered list. Only the kept ones need sorting.
    const auto stronger = [](const LocalCandidate& a, const LocalCandidate& b) {
      return a.amplitude != b.amplitude ? a.amplitude > b.amplitude : a.index < b.index;
    };
    const auto keep = candidates.begin() + static_cast<std::ptrdiff_t>(kMaxFitCandidates);
    std::nth_element(candidates.begin(), keep, candidates.end(), stronger);
    candidates.erase(keep, candidates.end());
    std::sort(candidates.begin(), candidates.end(), stronger);
    // Back to ascending frequency, which the binary search in match_harmonics_into needs.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const LocalCandidate& a, const LocalCandidate& b) { return a.frequency < b.frequency; });
  }
  // The frequencies are checked finite and non-decreasing: the last is the largest.
  const double top = std::max(spectrum.frequencies.back(), 0.0);
  // The highest order that could still lie inside the spectrum if the fundamental were at the low
  // end of the band. A top of 1000 Hz with a reference of 25 Hz gives 1000 / 23.75 = 42.1, so 42.
  const std::uint64_t highest = order_limit(std::floor(top / (0.95 * reference)));
  const Band band(reference);
  const double df = spectrum.df;

  std::optional<HarmonicFit> best;
  std::vector<HarmonicMatch> first, second;
  for (const LocalCandidate& c : candidates) {
    // The order this line would have if the reference were right, and from it the fundamental it
    // implies. With a reference of 25 Hz, 76.5 Hz rounds to order 3 and proposes 25.5 Hz.
    const std::uint64_t k = saturating_count(std::round(c.frequency / reference));
    if (k < 1 || k > highest) continue;
    const double g = c.frequency / static_cast<double>(k);
    if (!band.contains(g)) continue;
    // The first pass allows a wider tolerance because g rests on a single line, whose error is
    // multiplied by the order. The second pass starts from the fitted f1 and can be stricter.
    match_harmonics_into(first, candidates, g, highest, 1.25 * df);
    if (first.size() < kFewestFitMatches) continue;
    const double f1 = fitted_fundamental(first);
    if (!band.contains(f1)) continue;
    match_harmonics_into(second, candidates, f1, highest, df);
    if (second.size() < kFewestFitMatches) continue;
    const double f2 = fitted_fundamental(second);
    if (!band.contains(f2)) continue;
    // The error is the RMS spread of the fundamentals implied by each match, in percent of f2. The
    // score adds the square roots of the relative amplitudes, so one strong line does not outweigh
    // several moderate ones. The caller has already ruled out a maximum amplitude of zero.
    double squares = 0, score = 0;
    for (const HarmonicMatch& m : second) {
      const double d = m.frequency / static_cast<double>(m.order) - f2;
      squares += d * d;
      score += std::sqrt(m.amplitude / spectrum.max_amplitude);
    }
    const double error = 100.0 * std::sqrt(squares / static_cast<double>(second.size())) / f2;
    HarmonicFit fit{std::move(second), f2, error, score};
    if (!best || better_fit(fit, *best)) {
      // Either branch may leave `second` moved from or holding old matches; match_harmonics_into
      // clears it before the next use.
      best = std::move(fit);
    } else {
      second = std::move(fit.matches);  // keeps the buffer
    }
  }
  return best;
}

struct Interpolated {
  double frequency;
  std::uint64_t index;
};

// A parabola through the strongest local maximum near the reference (on log amplitudes when
// none of the three is zero).
std::optional<Interpolated> interpolate_reference_peak(const PreparedSpectrum& s, double reference) {
  // At least three steps to each side, so that a low reference still has lines to search. With a
  // step of 0.5 Hz and a reference of 25 Hz the window is 1.5 Hz, not 1.25.
  const double window = std::max(3.0 * s.df, 0.05 * reference);
  const double floor_amplitude = 0.01 * s.max_amplitude;
  const LocalCandidate* peak = nullptr;
  for (const LocalCandidate& c : s.candidates) {
    if (!(std::fabs(c.frequency - reference) <= window) || c.amplitude < floor_amplitude) continue;
    // Of equally strong peaks the one with the higher frequency wins.
    if (!peak || c.amplitude >= peak->amplitude) peak = &c;
  }
  if (!peak) return std::nullopt;
  const size_t idx = peak->index;
  // Both neighbours exist: prepare_spectrum takes candidates only from the inner lines.
  double l = s.amplitudes[idx - 1], c = s.amplitudes[idx], r = s.amplitudes[idx + 1];
  if (l != 0 && c != 0 && r != 0) {
    l = std::log(l);
    c = std::log(c);
    r = std::log(r);
  }
  // The vertex of the parabola, as an offset in steps from the peak line. For 0, 4, 2 (no
  // logarithm because of the zero) den is -6 and d is 0.5 * -2 / -6 = 0.167. Three nearly level
  // values leave the offset at 0.
  const double den = l - 2.0 * c + r;
  double d = 0;
  if (std::fabs(den) > 1e-15) d = std::clamp(0.5 * (l - r) / den, -0.5, 0.5);
  const double next = s.frequencies[idx + 1] - s.frequencies[idx];
  // Frequencies may repeat, so the gap to the next line can be zero; the median step then stands
  // in.
  const double step = next > 0 ? next : s.df;
  // The search window can be wider than the 5 % band, so the result is limited to the band again.
  return Interpolated{Band(reference).limit(s.frequencies[idx] + d * step), idx};
}

// (f − expected) / expected in percent; 0 for an expected frequency too small to divide by.
double deviation_percent(double f, double expected) {
  return expected > 1e-15 ? (f - expected) / expected * 100.0 : 0.0;
}

// Tests the harmonic first, so a line near 1X counts as harmonic even when its order is a little
// below 1. The order is at least 1, since a lower one would give a harmonic at 0 Hz. With x = 25,
// df = 0.5 and a tolerance of 1, 50.3 Hz is 0.3 Hz from 50 and becomes "2X" with a deviation of
// 0.6 %. x must be positive.
void classify(SignificantPeak& p, double x, double df, double tolerance_bins) {
  const double f = p.frequency_hz;
  const double order = f / x;
  p.order = order;
  const std::uint64_t h = std::max<std::uint64_t>(saturating_count(std::round(order)), 1);
  const double harmonic = static_cast<double>(h) * x;
  if (std::fabs(f - harmonic) <= tolerance_bins * df) {
    p.classification = "harmonic";
    p.relation = std::to_string(h) + "X";
    p.deviation_percent = deviation_percent(f, harmonic);
    return;
  }
  const double fraction_tolerance = kFractionTolerance * df;
  if (order < 1) {
    struct Fraction {
      int p, q;
    };
    // On a tie the earlier entry wins. With x = 25 and df = 0.5, 12.4 Hz has order 0.496, so 1/2
    // is nearest; 12.5 Hz is 0.1 Hz away, within 0.375, and the relation is "1/2X". A line too far
    // from its nearest fraction is still sub_synchronous, but gets no relation here.
    static constexpr Fraction kFractions[] = {{1, 2}, {1, 3}, {2, 3}, {1, 4}, {3, 4}};
    const Fraction* nearest = &kFractions[0];
    for (const Fraction& fr : kFractions) {
      const double dist = std::fabs(order - static_cast<double>(fr.p) / fr.q);
      if (dist < std::fabs(order - static_cast<double>(nearest->p) / nearest->q)) nearest = &fr;
    }
    p.classification = "sub_synchronous";
    const double expected = x * nearest->p / nearest->q;
    if (std::fabs(f - expected) <= fraction_tolerance) {
      p.relation = std::to_string(nearest->p) + "/" + std::to_string(nearest->q) + "X";
      p.deviation_percent = deviation_percent(f, expected);
    }
    return;
  }
  // The order rounded to the nearest half. 37.6 Hz at 25 Hz is 1.504 and gives 1.5; an order of
  // 2.1 gives 2.0, a whole number, which the test below turns away.
  const double half = std::round(order * 2.0) / 2.0;
  const double expected = half * x;
  if (half >= 1.5 && std::fabs(half - std::trunc(half) - 0.5) < 1e-12 &&
      std::fabs(f - expected) <= fraction_tolerance) {
    p.classification = "fractional";
    p.relation = format_fixed(half, 1) + "X";
    p.deviation_percent = deviation_percent(f, expected);
    return;
  }
  p.classification = "non_synchronous";
}

}  // namespace

// Converting a double outside the integer's range is undefined behaviour, so both ends are settled
// before the cast. The cast drops the fraction, so callers round or floor first as they need.
std::uint64_t saturating_count(double v) {
  if (!(v > 0)) return 0;  // NaN, zero and negative values
  // 2^64 is the first double beyond the range.
  if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

// Reorders the values it is given, so callers pass a scratch buffer. An empty span gives 0.
double median_of(std::span<double> values) {
  const size_t n = values.size();
  if (n == 0) return 0;
  const auto mid = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(values.begin(), mid, values.end());
  const double upper = *mid;
  if (n % 2 == 1) return upper;
  // After nth_element nothing before mid is larger than it, so the largest of that half is the
  // lower middle value. For 4, 1, 3, 2 upper is 3, lower is 2 and the median 2.5.
  const double lower = *std::max_element(values.begin(), mid);
  const double mean = (lower + upper) / 2.0;
  // Two huge values: their sum overflows, but their mean exists.
  return std::isfinite(mean) ? mean : lower / 2.0 + upper / 2.0;
}

FrequencyAnalysisSettings effective_settings(const FrequencyAnalysisSettings& s) {
  FrequencyAnalysisSettings e;
  e.global_threshold_ratio = clamp_float(s.global_threshold_ratio, 0.0, 1.0);
  e.min_prominence_ratio = clamp_float(s.min_prominence_ratio, 0.0, 1.0);
  e.harmonic_candidate_threshold_ratio = clamp_float(s.harmonic_candidate_threshold_ratio, 0.0, 1.0);
  e.harmonic_classification_tolerance_bins = clamp_float(s.harmonic_classification_tolerance_bins, 0.1, 2.0);
  e.prominence_half_window_bins = std::clamp<std::uint64_t>(s.prominence_half_window_bins, 1, 200);
  // Uses the half window already limited above, which is at least 1, so the subtraction cannot
  // wrap. The guard stays narrower than the window: a half window of 5 with a guard of 9 gives a
  // guard of 4.
  e.prominence_guard_bins = std::min(s.prominence_guard_bins, e.prominence_half_window_bins - 1);
  e.separation_bins = std::min<std::uint64_t>(s.separation_bins, 100);
  return e;
}

// Refuses bad frequencies, since every later step depends on their order, but takes a non-finite
// amplitude as 0 and a negative one by its absolute value.
Result<PreparedSpectrum> prepare_spectrum(std::vector<double> frequencies, std::span<const double> amplitudes) {
  const size_t n = frequencies.size();
  if (n != amplitudes.size()) {
    return fail("Честотният и амплитудният масив са с различна дължина: " + std::to_string(n) + " срещу " +
                std::to_string(amplitudes.size()) + ".");
  }
  if (n < 3) return fail("Необходими са поне 3 спектрални линии.");
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(frequencies[i])) return fail("Спектърът съдържа невалидна честота.");
    if (i > 0 && frequencies[i] < frequencies[i - 1])
      return fail("Честотният масив трябва да бъде подреден във възходящ ред.");
  }

  // The loops below decide per line without branching on the data: a spectrum's lines go up and
  // down at random, which no branch predictor follows.
  PreparedSpectrum s;
  std::vector<double> steps(n - 1);
  size_t step_count = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    const double d = frequencies[i + 1] - frequencies[i];
    // Every difference is written, but the position moves on only for a usable one, so the next
    // overwrites a rejected one. Frequencies 0, 1, 1, 2 leave the steps 1, 1. The finite test is
    // for differences of huge values that overflow.
    steps[step_count] = d;
    step_count += d > 0 && std::isfinite(d);
  }
  if (step_count == 0) return fail("Не може да се определи честотната стъпка Δf.");
  // The median, so a few irregular gaps do not shift the step that the tolerances are measured in.
  s.df = median_of(std::span(steps).first(step_count));
  steps = {};

  s.amplitudes.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const double a = amplitudes[i];
    const double prepared = std::isfinite(a) ? std::fabs(a) : 0.0;
    s.amplitudes[i] = prepared;
    // Only lines above 0 Hz count, so a large constant component does not raise the thresholds
    // derived from this maximum.
    s.max_amplitude = frequencies[i] > 0 && prepared > s.max_amplitude ? prepared : s.max_amplitude;
  }
  const std::vector<double>& a = s.amplitudes;
  // Both comparisons are strict, so a flat top of equal lines yields no candidate.
  const auto is_candidate = [&](size_t i) -> size_t {  // 1 or 0, all three tests made
    return static_cast<size_t>(frequencies[i] > 0) & static_cast<size_t>(a[i] > a[i - 1]) &
           static_cast<size_t>(a[i] > a[i + 1]);
  };
  size_t count = 0;
  for (size_t i = 1; i + 1 < n; ++i) count += is_candidate(i);
  s.candidates.resize(count + 1);  // one spare for the last line's write
  size_t at = 0;
  for (size_t i = 1; i + 1 < n; ++i) {
    // Once the last candidate is found, `at` equals `count` and the remaining lines keep writing
    // to the spare place, which the resize below drops.
    s.candidates[at] = {i, frequencies[i], a[i]};
    at += is_candidate(i);
  }
  s.candidates.resize(count);
  // Moved only now, because is_candidate reads the frequencies by reference.
  s.frequencies = std::move(frequencies);
  return s;
}

// Keeps the candidates that are both strong enough and stand out from their surroundings, then
// thins out close neighbours. Expects settings that went through effective_settings.
std::vector<ProminentPeak> select_significant_peaks(const PreparedSpectrum& s, const FrequencyAnalysisSettings& e) {
  std::vector<ProminentPeak> prominent;
  if (!(s.max_amplitude > 0)) return prominent;
  const double threshold = e.global_threshold_ratio * s.max_amplitude;
  const double min_prominence = e.min_prominence_ratio * s.max_amplitude;
  const size_t n = s.amplitudes.size();
  const size_t hw = e.prominence_half_window_bins, guard = e.prominence_guard_bins;
  std::vector<double> background;
  background.reserve(2 * hw + 1);
  for (const LocalCandidate& c : s.candidates) {
    if (!(c.amplitude >= threshold)) continue;
    const size_t idx = c.index;
    // Limited to the spectrum's ends; the comparisons come before the subtractions because the
    // indices are unsigned.
    const size_t lo = idx > hw ? idx - hw : 0, hi = std::min(idx + hw, n - 1);
    const size_t guard_lo = idx > guard ? idx - guard : 0, guard_hi = std::min(idx + guard, n - 1);
    background.clear();
    for (size_t j = lo; j <= hi; ++j)
      if (j < guard_lo || j > guard_hi) background.push_back(s.amplitudes[j]);
    // The lines next to the peak are left out so that its own flanks do not raise the background.
    // In a very short spectrum nothing may remain; the level is then 0 and the prominence is the
    // full amplitude.
    const double level = median_of(background);
    const double prominence = std::max(c.amplitude - level, 0.0);
    if (prominence >= min_prominence) prominent.push_back({idx, c.frequency, c.amplitude, level, prominence});
  }

  std::stable_sort(prominent.begin(), prominent.end(),
                   [](const ProminentPeak& a, const ProminentPeak& b) { return a.amplitude > b.amplitude; });
  // A peak is accepted when no accepted peak lies within `separation` lines of it.
  const size_t separation = e.separation_bins;
  std::vector<bool> taken(n, false);
  std::vector<ProminentPeak> accepted;
  for (const ProminentPeak& p : prominent) {
    const size_t lo = p.index > separation ? p.index - separation : 0, hi = std::min(p.index + separation, n - 1);
    bool clear = true;
    for (size_t j = lo; j <= hi && clear; ++j) clear = !taken[j];
    if (!clear) continue;
    taken[p.index] = true;
    accepted.push_back(p);
  }
  // Back to spectrum order, from which classify_significant_peaks numbers the ids.
  std::sort(accepted.begin(), accepted.end(),
            [](const ProminentPeak& a, const ProminentPeak& b) { return a.index < b.index; });
  return accepted;
}

std::vector<HarmonicMatch> match_harmonics(std::span<const LocalCandidate> candidates, double f0,
                                           std::uint64_t highest_order, double tolerance) {
  std::vector<HarmonicMatch> matches;
  match_harmonics_into(matches, candidates, f0, highest_order, tolerance);
  return matches;
}

// Tries the sources from best to weakest: a measured reference is kept as it is, then a harmonic
// fit, then an interpolated peak, and at last the reference itself. Without a finite, positive
// reference nothing is resolved.
RotationEstimate estimate_rotation(std::optional<double> reference, std::string_view rotation_status,
                                   const PreparedSpectrum& s, const FrequencyAnalysisSettings& e) {
  RotationEstimate r;
  if (!reference || !std::isfinite(*reference) || !(*reference > 0)) return r;
  const double ref = *reference;
  r.input_frequency_hz = ref;
  r.input_rpm = kRpmPerHz * ref;
  // Returns a copy of r, so the orders, fit error and peak index must be set before the call.
  const auto resolve = [&](double f, const char* method, const char* confidence) {
    r.resolved_frequency_hz = f;
    r.resolved_rpm = kRpmPerHz * f;
    r.method = method;
    r.confidence = confidence;
    return r;
  };
  const auto orders_of = [](std::span<const HarmonicMatch> matches) {
    std::vector<std::uint64_t> orders;
    for (const HarmonicMatch& m : matches) orders.push_back(m.order);
    return orders;
  };

  std::vector<LocalCandidate> harmonic;
  harmonic.reserve(s.candidates.size());
  const double candidate_floor = e.harmonic_candidate_threshold_ratio * s.max_amplitude;
  for (const LocalCandidate& c : s.candidates)
    if (c.amplitude >= candidate_floor) harmonic.push_back(c);

  if (ascii_iequals(trim_unicode(rotation_status), "measured")) {
    if (s.max_amplitude > 0) {
      const double last = s.candidates.empty() ? 0.0 : s.candidates.back().frequency;
      // For a measured speed the harmonics are only reported and do not change the frequency. The
      // order limit comes from the last local maximum: 480 Hz at a reference of 25 Hz gives 19.
      r.harmonic_orders = orders_of(match_harmonics(harmonic, ref, order_limit(std::floor(last / ref)), s.df));
    }
    return resolve(ref, "measured", "reference");
  }
  if (!(s.max_amplitude > 0)) return resolve(ref, "entered", "low");
  if (harmonic.size() >= 2) {
    // `harmonic` is given away here; the interpolation below works on the unfiltered s.candidates
    // instead.
    if (std::optional<HarmonicFit> fit = fit_harmonic_series(std::move(harmonic), ref, s)) {
      r.harmonic_orders = orders_of(fit->matches);
      r.fit_error_percent = fit->error_percent;
      // High confidence needs at least four matched orders and an error of at most 0.5 %.
      const bool high = fit->matches.size() > 3 && fit->error_percent <= 0.5;
      return resolve(fit->fundamental, "harmonic_fit", high ? "high" : "medium");
    }
  }
  if (std::optional<Interpolated> peak = interpolate_reference_peak(s, ref)) {
    r.interpolation_peak_index = peak->index;
    return resolve(peak->frequency, "peak_interpolation", "low");
  }
  return resolve(ref, "entered", "low");
}

std::vector<SignificantPeak> classify_significant_peaks(std::span<const ProminentPeak> peaks,
                                                        std::optional<double> one_x, double df, double tolerance_bins) {
  std::vector<SignificantPeak> out;
  out.reserve(peaks.size());
  for (const ProminentPeak& in : peaks) {
    SignificantPeak p;
    p.id = "peak-" + std::to_string(out.size() + 1);
    p.index = in.index;
    p.frequency_hz = in.frequency;
    p.amplitude = in.amplitude;
    p.background = in.background;
    p.prominence = in.prominence;
    // Without a positive 1X there is no ratio to name, so the peaks keep their measured values and
    // are marked unclassified.
    if (one_x && *one_x > 0) {
      classify(p, *one_x, df, tolerance_bins);
    } else {
      p.classification = "unclassified";
    }
    out.push_back(std::move(p));
  }
  return out;
}

Result<FrequencyAnalysisResult> analyze_frequency_spectrum(std::vector<double> frequency_hz,
                                                           std::span<const double> amplitude,
                                                           std::optional<double> reference_frequency_hz,
                                                           std::string_view rotation_status,
                                                           const std::optional<FrequencyAnalysisSettings>& settings) {
  KORVANE_TRY(PreparedSpectrum spectrum, prepare_spectrum(std::move(frequency_hz), amplitude));
  FrequencyAnalysisResult result;
  // The limited settings are stored in the result, so the caller sees the values that were really
  // used.
  result.config = effective_settings(settings.value_or(FrequencyAnalysisSettings{}));
  result.frequency_step_hz = spectrum.df;
  result.max_amplitude = spectrum.max_amplitude;
  result.local_candidate_count = spectrum.candidates.size();
  result.rotation = estimate_rotation(reference_frequency_hz, rotation_status, spectrum, result.config);
  const std::vector<ProminentPeak> peaks = select_significant_peaks(spectrum, result.config);
  result.significant_peaks = classify_significant_peaks(peaks, result.rotation.resolved_frequency_hz, spectrum.df,
                                                        result.config.harmonic_classification_tolerance_bins);
  return result;
}

}  // namespace korvane::analysis
