/*
 * Finds the local maxima of a channel's peak-hold spectrum that stand out from their surroundings.
 * Settings and spectrum are validated first, because the search relies on equal array lengths,
 * ascending frequencies and a bounded window. Each local maximum in the band is measured against
 * the median of the bins around it, and those prominent enough get an interpolated frequency. The
 * candidates are then thinned strongest first and returned in ascending bin order.
 */
#include "recorder/asa/peak_detector.h"

#include <algorithm>
#include <cmath>

#include "recorder/asa/asa_common.h"

namespace korvane::asa {

Result<void> validate_peak_detector_settings(const PeakDetectorSettings& s) {
  const std::uint64_t r = s.background_radius_bins;
  // The guard must be smaller than the radius or no background bins would remain. The upper limit
  // on the radius also bounds the window buffer, at most 8193 values.
  if (!finite_in(s.min_prominence_db, 0.0, 60.0) || !finite_in(s.min_relative_amplitude, 0.0, 1.0) || r < 4 ||
      r > 4096 || s.guard_bins >= r || s.merge_distance_bins > r)
    return fail("Invalid ASA peak detector settings");
  return {};
}

// The vertex of a parabola through the logarithms of three neighbouring levels, in bins from the
// middle one. Levels 1, 4, 2 give 0.5 * (-0.693) / (-2.079) = 0.167, a shift towards the larger
// neighbour.
std::optional<double> log_parabolic_offset(double a, double b, double c) {
  if (!(a > 0.0) || !(b > 0.0) || !(c > 0.0)) return std::nullopt;
  const double la = std::log(a), lb = std::log(b), lc = std::log(c);
  const double den = la - 2.0 * lb + lc;
  // A peak needs a clearly negative curvature; a flat or upward one has no usable maximum and
  // would divide by nearly zero.
  if (!std::isfinite(den) || den >= -1e-12) return std::nullopt;
  return std::clamp(0.5 * (la - lc) / den, -0.5, 0.5);
}

namespace {

Result<void> check_spectrum(const AsaChannelSpectra& s) {
  const std::size_t n = s.frequencies_hz.size();
  if (n < 3 || s.peak_hold.size() != n || s.linear_average.size() != n || s.power_average.size() != n ||
      !std::isfinite(s.band_low_hz) || !std::isfinite(s.band_high_hz) || !finite_positive(s.frequency_resolution_hz) ||
      s.band_low_hz > s.band_high_hz)
    return fail("Invalid ASA input spectrum dimensions or frequency band");
  // The negated comparison demands strictly ascending frequencies, so a repeated value fails as
  // well.
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(s.frequencies_hz[i]) || !finite_non_negative(s.peak_hold[i]) ||
        !finite_non_negative(s.linear_average[i]) || !finite_non_negative(s.power_average[i]) ||
        (i > 0 && !(s.frequencies_hz[i] > s.frequencies_hz[i - 1])))
      return fail("Invalid ASA spectrum samples");
  }
  return {};
}

}  // namespace

Result<AsaPeakDetection> detect_asa_peaks(const AsaChannelSpectra& s, const PeakDetectorSettings& settings,
                                          const AsaProgressContext* ctx) {
  if (ctx) KORVANE_TRY_VOID(check_asa_cancelled(*ctx));
  KORVANE_TRY_VOID(validate_peak_detector_settings(settings));
  KORVANE_TRY_VOID(check_spectrum(s));

  const std::vector<double>& f = s.frequencies_hz;
  const std::vector<double>& ph = s.peak_hold;
  const std::size_t n = f.size();
  // Widens the band by a tiny part of a bin, so rounding does not exclude a bin lying on its edge.
  const double tol = s.frequency_resolution_hz * 1e-8;
  const double low = s.band_low_hz - tol, high = s.band_high_hz + tol;
  auto in_band = [&](std::size_t i) { return low <= f[i] && f[i] <= high; };

  // Taken inside the band only, so a strong line outside it does not raise the level threshold. If
  // it stays 0 the search is skipped and the result is a success without peaks.
  double pmax = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    if (in_band(i) && ph[i] > pmax) pmax = ph[i];

  std::vector<AsaPeakCandidate> found;
  if (pmax > 0.0) {
    const std::size_t r = static_cast<std::size_t>(settings.background_radius_bins);
    const std::size_t g = static_cast<std::size_t>(settings.guard_bins);
    const double min_level = settings.min_relative_amplitude * pmax;
    std::vector<double> background;
    background.reserve(2 * r + 1);
    for (std::size_t j = 1; j + 1 < n; ++j) {
      if (ctx && j % 256 == 0) KORVANE_TRY_VOID(check_asa_cancelled(*ctx));
      const double p = ph[j];
      // Strict on the left and not on the right, so a flat top counts once, at its first bin: in
      // 1, 5, 5, 2 the second 5 fails against its left neighbour.
      if (!in_band(j - 1) || !in_band(j) || !in_band(j + 1) || !(p >= min_level) || !(p > 0.0) || !(p > ph[j - 1]) ||
          !(p >= ph[j + 1]))
        continue;
      background.clear();
      // Compared before subtracting because the indices are unsigned and would wrap near the
      // start.
      const std::size_t first = j > r ? j - r : 0;
      const std::size_t last = std::min(j + r, n - 1);
      for (std::size_t i = first; i <= last; ++i) {
        const std::size_t distance = i > j ? i - j : j - i;
        // Bins within the guard distance belong to the peak's own flanks and would lift its
        // background. Radius 8 and guard 2 leave up to 12 bins.
        if (distance > g && in_band(i)) background.push_back(ph[i]);
      }
      if (background.size() < 3) continue;
      std::sort(background.begin(), background.end());
      const std::size_t mid = background.size() / 2;
      const double b = background.size() % 2 == 1 ? background[mid] : (background[mid - 1] + background[mid]) / 2.0;
      // The floor keeps a zero background from dividing by zero and caps the prominence at 240 dB.
      // A level of 1 over 0.1 gives 20 dB.
      const double prominence = 20.0 * std::log10(p / std::max(b, p * 1e-12));
      if (!(prominence >= settings.min_prominence_db)) continue;
      AsaPeakCandidate c;
      c.bin_index = j;
      c.bin_frequency_hz = f[j];
      const std::optional<double> delta = log_parabolic_offset(ph[j - 1], p, ph[j + 1]);
      // Half the distance between the neighbours is the local bin width: at 10, 10.5, 11 Hz an
      // offset of 0.167 gives about 10.58 Hz.
      c.interpolated_frequency_hz = delta ? f[j] + *delta * (f[j + 1] - f[j - 1]) * 0.5 : f[j];
      c.peak_hold = p;
      c.linear_average = s.linear_average[j];
      c.power_average = s.power_average[j];
      if (s.linear_average[j] > 0.0) c.kpa = p / s.linear_average[j];
      c.local_background = b;
      c.prominence_db = prominence;
      c.relative_amplitude = p / pmax;
      found.push_back(c);
    }
  }

  // Strongest first, equal levels by ascending bin; a candidate within the merge distance of a
  // stronger retained one is dropped.
  std::stable_sort(found.begin(), found.end(), [](const AsaPeakCandidate& a, const AsaPeakCandidate& b) {
    if (a.peak_hold != b.peak_hold) return a.peak_hold > b.peak_hold;
    return a.bin_index < b.bin_index;
  });
  // Only retained peaks suppress others. With merge distance 2 and falling levels at bins 10, 12,
  // 14, bin 12 is dropped but 14 stays, being 4 away from 10.
  std::vector<AsaPeakCandidate> retained;
  for (const AsaPeakCandidate& c : found) {
    if (ctx) KORVANE_TRY_VOID(check_asa_cancelled(*ctx));
    const bool near = std::any_of(retained.begin(), retained.end(), [&](const AsaPeakCandidate& k) {
      const std::uint64_t d = c.bin_index > k.bin_index ? c.bin_index - k.bin_index : k.bin_index - c.bin_index;
      return d <= settings.merge_distance_bins;
    });
    if (!near) retained.push_back(c);
  }
  std::sort(retained.begin(), retained.end(),
            [](const AsaPeakCandidate& a, const AsaPeakCandidate& b) { return a.bin_index < b.bin_index; });
  return AsaPeakDetection{s.channel_index, s.unit, settings, std::move(retained)};
}

}  // namespace korvane::asa
