/*
 * Divides a channel's averaged band power among its tracked peaks and ranks the peaks by a
 * weighted score. The inputs are first checked against each other, then bins get owners, the
 * owners' energy is summed, and only then are scores formed, because the energy term is relative
 * to the largest share. Tracks must arrive in strictly ascending bin order; the result leaves in
 * rank order. Power in bins without an owner is reported as residual.
 */
#include "recorder/asa/significance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/number_format.h"
#include "recorder/asa/asa_common.h"

namespace korvane::asa {

Result<void> validate_significance_settings(const SignificanceSettings& s) {
  // Huge finite weights may sum to infinity and still pass this test; the limit below then refuses
  // them, since at least one of the four must exceed it.
  if (s.energy_radius_bins > 32 || !finite_non_negative(s.energy_weight) || !finite_non_negative(s.presence_weight) ||
      !finite_non_negative(s.prominence_weight) || !finite_non_negative(s.stability_weight) ||
      !(((s.energy_weight + s.presence_weight) + s.prominence_weight) + s.stability_weight > 0.0))
    return fail("Invalid ASA significance settings");
  // A larger weight would make scores that are not finite.
  const std::pair<const char*, double> weights[] = {{"energyWeight", s.energy_weight},
                                                    {"presenceWeight", s.presence_weight},
                                                    {"prominenceWeight", s.prominence_weight},
                                                    {"stabilityWeight", s.stability_weight}};
  for (const auto& [key, weight] : weights) {
    if (weight > kMaxSignificanceWeight) {
      return fail("Invalid ASA significance settings: invalid value for `" + std::string(key) + "`: floating point `" +
                  format_ryu(weight) + "`, expected at most " + format_ryu(kMaxSignificanceWeight));
    }
  }
  return {};
}

namespace {

// Start value for a minimum over bins. A candidate that owns no bin, because its own lies outside
// the band, keeps it as first bin beside a last bin of 0.
constexpr std::uint64_t kNoBin = std::numeric_limits<std::uint64_t>::max();

bool track_jumps(const AsaPeakTrack& track, double resolution_hz) {
  // An empty optional means the test has still to be run on the stored points. Otherwise the
  // stored answer counts only if its resolution equals this one exactly, without tolerance.
  if (!track.tracked_frequency_jump) return has_suspicious_frequency_jump(track.points, resolution_hz);
  // A tracker that kept no points made the test itself, with the spectra's own resolution.
  if (track.tracked_jump_resolution_hz != resolution_hz)
    throw std::logic_error("ASA track tested with another frequency resolution");
  return *track.tracked_frequency_jump;
}

}  // namespace

Result<AsaSignificance> compute_asa_significance(const AsaChannelSpectra& spectra, const AsaPeakTracking& tracking,
                                                 const SignificanceSettings& settings, const AsaProgressContext& ctx) {
  KORVANE_TRY_VOID(check_asa_cancelled(ctx));
  KORVANE_TRY_VOID(validate_significance_settings(settings));
  const std::vector<double>& pa = spectra.power_average;
  const std::size_t n = pa.size();
  // Equal lengths let the later loops use one bin number for power and frequency alike, and n > 0
  // keeps n - 1 from wrapping.
  bool valid = n > 0 && spectra.peak_hold.size() == n && spectra.frequencies_hz.size() == n &&
               tracking.channel_index == spectra.channel_index && tracking.block_count == spectra.block_count &&
               finite_non_negative(spectra.band_rms);
  for (std::size_t i = 0; valid && i < n; ++i) valid = finite_non_negative(pa[i]);
  if (!valid) return fail("Invalid or incompatible ASA Stage-4 inputs");

  double total = 0.0;
  for (double v : pa) total += v;
  if (!std::isfinite(total)) return fail("Nonfinite ASA mean-square total");
  // The tolerance is relative for totals above 1 and absolute below: a total of 4 allows a
  // difference of 4e-8, a total of 0.01 allows 1e-8.
  const double tol = std::max(total, 1.0) * 1e-8;
  if (std::fabs(total - spectra.band_rms * spectra.band_rms) > tol)
    return fail("Stage-1 RMS and Power Average are inconsistent");

  const std::vector<AsaPeakTrack>& tracks = tracking.tracks;
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    if (t % 256 == 0) KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    const AsaPeakCandidate& c = tracks[t].candidate;
    // Duplicates are refused along with disorder. The owner loop relies on this: a tie stays with
    // the earlier track, which is the lower bin only in ascending order.
    if (c.bin_index >= n || (t > 0 && c.bin_index <= tracks[t - 1].candidate.bin_index) ||
        !std::isfinite(c.peak_hold) || !std::isfinite(c.prominence_db) || !std::isfinite(c.interpolated_frequency_hz) ||
        !finite_in(tracks[t].presence_percent, 0.0, 100.0))
      return fail("Invalid Stage-3 peak candidate order or data");
  }

  // Each in-band bin within the radius goes to the nearest candidate; a tie stays with the lower.
  constexpr std::size_t kNoOwner = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> owner(n, kNoOwner);
  const std::uint64_t r = settings.energy_radius_bins;
  const std::vector<double>& f = spectra.frequencies_hz;
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    if (t % 256 == 0) KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    const std::uint64_t p = tracks[t].candidate.bin_index;
    // The guard keeps the unsigned difference from wrapping: p = 1 with r = 2 starts at bin 0.
    const std::uint64_t first = p >= r ? p - r : 0;
    const std::uint64_t last = std::min<std::uint64_t>(p + r, n - 1);
    for (std::uint64_t b = first; b <= last; ++b) {
      if (!(spectra.band_low_hz <= f[b] && f[b] <= spectra.band_high_hz)) continue;
      if (owner[b] == kNoOwner) {
        owner[b] = t;
        continue;
      }
      const std::uint64_t q = tracks[owner[b]].candidate.bin_index;
      const std::uint64_t dp = b > p ? b - p : p - b;
      const std::uint64_t dq = b > q ? b - q : q - b;
      // With peaks at 10 and 13 and a radius of 2, bin 12 moves to 13 (distance 1 against 2),
      // while bin 11 stays with 10.
      if (dp < dq) owner[b] = t;
    }
  }
  std::vector<double> energy(tracks.size(), 0.0);
  std::vector<std::uint64_t> first_bin(tracks.size(), kNoBin), last_bin(tracks.size(), 0);
  for (std::size_t b = 0; b < n; ++b) {
    if (b % 1024 == 0) KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    const std::size_t o = owner[b];
    if (o == kNoOwner) continue;
    energy[o] += pa[b];
    first_bin[o] = std::min<std::uint64_t>(first_bin[o], b);
    last_bin[o] = std::max<std::uint64_t>(last_bin[o], b);
  }
  double assigned = 0.0;
  for (double e : energy) assigned += e;
  // A bin has at most one owner, so the shares can exceed the total only by rounding, which the
  // tolerance absorbs.
  if (assigned > total + tol) return fail("ASA Stage-4 double-counted energy");

  double emax = 0.0;
  for (double e : energy) emax = std::max(emax, e);
  const double weight_sum =
      ((settings.energy_weight + settings.presence_weight) + settings.prominence_weight) + settings.stability_weight;
  std::vector<AsaSignificantPeak> peaks;
  peaks.reserve(tracks.size());
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    const AsaPeakTrack& track = tracks[t];
    const AsaPeakCandidate& c = track.candidate;
    const double e_r = energy[t];
    AsaSignificantPeak peak;
    peak.bin_index = c.bin_index;
    peak.frequency_hz = c.interpolated_frequency_hz;
    peak.peak_hold = c.peak_hold;
    peak.kpa = c.kpa;
    peak.prominence_db = c.prominence_db;
    peak.presence_percent = track.presence_percent;
    peak.amplitude_cv = track.amplitude_cv;
    peak.energy_first_bin = first_bin[t];
    peak.energy_last_bin = last_bin[t];
    peak.band_mean_square = e_r;
    peak.band_rms = std::sqrt(e_r);
    peak.energy_percent = total > 0.0 ? std::min(1.0, std::max(0.0, e_r / total)) * 100.0 : 0.0;
    // The root turns an energy ratio into an amplitude ratio: a quarter of the largest share gives
    // 0.5.
    const double e = emax > 0.0 ? std::sqrt(e_r / emax) : 0.0;
    const double p = std::min(1.0, std::max(0.0, track.presence_percent / 100.0));
    // Prominence counts linearly up to 30 dB: 15 dB gives 0.5, and a negative value counts as 0.
    const double q = std::min(1.0, std::max(c.prominence_db, 0.0) / 30.0);
    // A missing or unusable coefficient earns no stability; 0 gives 1 and 0.25 gives 0.8.
    const double s =
        track.amplitude_cv && finite_non_negative(*track.amplitude_cv) ? 1.0 / (1.0 + *track.amplitude_cv) : 0.0;
    // With the default weights, p = 1, e = 0.5, q = 0.5 and s = 0.8 add up to 0.2 + 0.275 + 0.075
    // + 0.08, a score of about 63.
    peak.significance_score =
        (((settings.presence_weight * p + settings.energy_weight * e) + settings.prominence_weight * q) +
         settings.stability_weight * s) *
        100.0 / weight_sum;
    peak.suspicious_frequency_jump = track_jumps(track, spectra.frequency_resolution_hz);
    peaks.push_back(peak);
  }
  std::stable_sort(peaks.begin(), peaks.end(), [](const AsaSignificantPeak& a, const AsaSignificantPeak& b) {
    if (a.significance_score != b.significance_score) return a.significance_score > b.significance_score;
    return a.bin_index < b.bin_index;
  });
  // Ranks follow the sorted order and start at 1, because AsaPeakEnergyTable refuses rank 0.
  for (std::size_t i = 0; i < peaks.size(); ++i) peaks[i].rank = i + 1;

  AsaSignificance out;
  out.channel_index = spectra.channel_index;
  out.unit = spectra.unit;
  out.band_low_hz = spectra.band_low_hz;
  out.band_high_hz = spectra.band_high_hz;
  out.band_rms = spectra.band_rms;
  out.total_band_mean_square = total;
  out.assigned_mean_square = assigned;
  // Rounding can put the assigned sum slightly above the total, so the residual is held at 0 or
  // more.
  out.residual_mean_square = std::max(total - assigned, 0.0);
  out.assigned_energy_percent = total > 0.0 ? assigned * 100.0 / total : 0.0;
  out.residual_energy_percent = total > 0.0 ? out.residual_mean_square * 100.0 / total : 100.0;
  // Counted before the move below takes the list away.
  out.peak_count = peaks.size();
  out.settings = settings;
  out.peaks = std::move(peaks);
  return out;
}

}  // namespace korvane::asa
