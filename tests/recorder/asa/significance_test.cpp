/*
 * Checks how the energy of a spectrum is shared out among tracked peaks, and how the peaks are
 * then scored, ranked and flagged. The helpers build a matching pair of inputs, a 40-bin spectrum
 * and a list of tracks, which the tests pass to the computation with chosen settings. The bin
 * powers are sums of powers of two, so energies can be compared exactly. The last test damages one
 * input at a time and expects a specific error text.
 */
#include "recorder/asa/significance.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "fixtures/asa_records.h"

namespace korvane::asa {
namespace {

// 40 bins of 1 Hz; power average 2^(k mod 8) / 1024 at bin k, so sums tell the bins apart.
AsaChannelSpectra spectrum(double band_low = 0.0, double band_high = 39.0) {
  AsaChannelSpectra s = testing::asa_spectra(std::vector<double>(40, 1.0), 1.0, band_low, band_high);
  double total = 0;
  for (std::size_t k = 0; k < 40; ++k) {
    s.power_average[k] = std::ldexp(1.0, static_cast<int>(k % 8)) / 1024.0;
    // The total runs over all 40 bins even when the band is narrower: five runs of 255 / 1024,
    // about 1.245.
    total += s.power_average[k];
  }
  // The RMS has to agree with the summed power, because the computation rejects a spectrum where
  // the two differ; a factor of 1.001 is already too much.
  s.band_rms = std::sqrt(total);
  return s;
}

struct TrackSpec {
  std::uint64_t bin;
  double presence = 100.0;
  std::optional<double> cv = 0.5;
  double prominence = 15.0;
};

// Builds tracks in the order given, without sorting, so a test can also pass duplicate or
// descending bins. Block count and channel have to match the spectrum, or the inputs are refused
// as incompatible.
AsaPeakTracking tracking(const std::vector<TrackSpec>& specs) {
  AsaPeakTracking t;
  t.unit = "m/s²";
  t.block_count = 1;
  t.frequency_resolution_hz = 1.0;
  for (const TrackSpec& s : specs) {
    AsaPeakTrack track;
    track.candidate.bin_index = s.bin;
    // The quarter-bin offset tells the interpolated frequency from the bin frequency: a peak at
    // bin 10 must report 10.25 Hz.
    track.candidate.interpolated_frequency_hz = static_cast<double>(s.bin) + 0.25;
    track.candidate.peak_hold = 1.0;
    track.candidate.prominence_db = s.prominence;
    track.presence_percent = s.presence;
    track.amplitude_cv = s.cv;
    t.tracks.push_back(track);
  }
  return t;
}

// Looks a peak up by bin because the result is ordered by rank. The reference points into `s`,
// which must stay alive; a missing bin throws and so fails the test.
const AsaSignificantPeak& peak_at(const AsaSignificance& s, std::uint64_t bin) {
  for (const AsaSignificantPeak& p : s.peaks)
    if (p.bin_index == bin) return p;
  throw std::runtime_error("no peak");
}

TEST(AsaSignificance, BinsGoToTheNearestCandidate) {
  const AsaProgressContext none;
  const AsaChannelSpectra s = spectrum(0.0, 30.0);
  // Bin 12 lies 2 bins from both candidates: it stays with the lower one.
  auto r = compute_asa_significance(s, tracking({{10}, {14}, {36}}), SignificanceSettings{}, none);
  ASSERT_TRUE(r.ok()) << r.error();
  const AsaSignificantPeak& a = peak_at(*r, 10);
  const AsaSignificantPeak& b = peak_at(*r, 14);
  const AsaSignificantPeak& c = peak_at(*r, 36);
  // The default reach is 2 bins, so bin 10 claims 8 to 12 and bin 14 would claim 12 to 16 but
  // loses the tie at 12. The shares are 31 / 1024 and 225 / 1024.
  EXPECT_EQ(a.energy_first_bin, 8u);
  EXPECT_EQ(a.energy_last_bin, 12u);
  EXPECT_EQ(b.energy_first_bin, 13u);
  EXPECT_EQ(b.energy_last_bin, 16u);
  auto sum = [&](int from, int to) {
    double e = 0;
    for (int k = from; k <= to; ++k) e += s.power_average[static_cast<std::size_t>(k)];
    return e;
  };
  EXPECT_EQ(a.band_mean_square, sum(8, 12));
  EXPECT_EQ(b.band_mean_square, sum(13, 16));
  EXPECT_EQ(a.band_rms, std::sqrt(a.band_mean_square));
  // A window wholly outside the band gets nothing.
  EXPECT_EQ(c.band_mean_square, 0.0);
  // An empty range is stored inverted, first above last, so a loop from first to last runs zero
  // times.
  EXPECT_EQ(c.energy_first_bin, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(c.energy_last_bin, 0u);
  double total = 0;
  for (double v : s.power_average) total += v;
  EXPECT_EQ(r->total_band_mean_square, total);
  EXPECT_EQ(r->assigned_mean_square, sum(8, 12) + sum(13, 16));
  EXPECT_EQ(r->residual_mean_square, total - r->assigned_mean_square);
  // These comparisons are exact, so the order of operations matters: the overall percentage
  // multiplies before dividing, while the one per peak divides first. Swapping either may change
  // the last bit.
  EXPECT_EQ(r->assigned_energy_percent, r->assigned_mean_square * 100 / total);
  EXPECT_EQ(a.energy_percent, a.band_mean_square / total * 100);
  EXPECT_EQ(a.frequency_hz, 10.25);

  // The settings list the reach in bins first, then the weights for energy, presence, prominence
  // and stability. With reach 0 a peak keeps just its own bin.
  auto own = compute_asa_significance(s, tracking({{10}}), {0, 0.55, 0.2, 0.15, 0.1}, none);
  EXPECT_EQ(own->peaks[0].band_mean_square, s.power_average[10]);
  EXPECT_EQ(own->peaks[0].energy_first_bin, 10u);
}

TEST(AsaSignificance, ScoresAndRanks) {
  const AsaProgressContext none;
  const AsaChannelSpectra s = spectrum();
  auto r = compute_asa_significance(
      s, tracking({{4, 50.0, std::nullopt, 45.0}, {12, 100.0, 0.0, 15.0}, {20, 100.0, 0.0, 15.0}}),
      SignificanceSettings{}, none);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->peaks.size(), 3u);
  // Bins 12 and 20 carry the same energy and score: ranked by ascending bin.
  EXPECT_EQ(r->peaks[0].bin_index, 12u);
  EXPECT_EQ(r->peaks[1].bin_index, 20u);
  EXPECT_EQ(r->peaks[0].rank, 1u);
  EXPECT_EQ(r->peaks[2].rank, 3u);
  const AsaSignificantPeak& top = r->peaks[0];
  const double emax = top.band_mean_square;
  // Each term lies between 0 and 1: presence 100 / 100, energy relative to the strongest peak,
  // prominence 15 / 30 and stability 1 / (1 + 0). The weighted sum is 0.2 + 0.55 + 0.075 + 0.1 =
  // 0.925, a score of 92.5.
  EXPECT_DOUBLE_EQ(top.significance_score, (((0.2 * 1 + 0.55 * 1) + 0.15 * 0.5) + 0.1 * 1.0) * 100 / 1.0);
  const AsaSignificantPeak& low = peak_at(*r, 4);
  // The energy term is a ratio of RMS values, hence the root. Bins 2 to 6 and 10 to 14 both hold
  // 124 / 1024, so it is 1 here and the score is 10 + 55 + 15 = 80.
  const double e = std::sqrt(low.band_mean_square / emax);
  // No CV: stability term 0; prominence above 30 dB counts as 1.
  EXPECT_DOUBLE_EQ(low.significance_score, (((0.2 * 0.5 + 0.55 * e) + 0.15 * 1.0) + 0.1 * 0.0) * 100 / 1.0);

  // One weight alone: 100 × its term.
  auto presence = compute_asa_significance(s, tracking({{12, 40.0}}), {2, 0, 1.0, 0, 0}, none);
  EXPECT_DOUBLE_EQ(presence->peaks[0].significance_score, 40.0);

  // No tracks, or no power: nothing assigned.
  auto none_assigned = compute_asa_significance(s, tracking({}), SignificanceSettings{}, none);
  EXPECT_EQ(none_assigned->assigned_mean_square, 0.0);
  EXPECT_EQ(none_assigned->residual_energy_percent, 100.0);
  EXPECT_EQ(none_assigned->assigned_energy_percent, 0.0);
  AsaChannelSpectra silent = testing::asa_spectra(std::vector<double>(40, 0.0));
  auto zero = compute_asa_significance(silent, tracking({{12}}), SignificanceSettings{}, none);
  ASSERT_TRUE(zero.ok());
  EXPECT_EQ(zero->residual_energy_percent, 100.0);
  EXPECT_EQ(zero->peaks[0].energy_percent, 0.0);
  // Without power the energy term is 0 instead of 0 / 0, and the other terms still count: 20 + 7.5
  // + 6.67, about 34.17.
  EXPECT_DOUBLE_EQ(zero->peaks[0].significance_score, (0.2 + 0.15 * 0.5 + 0.1 / 1.5) * 100);
}

TEST(AsaSignificance, FrequencyJumpFlag) {
  AsaPeakTracking t = tracking({{12}});
  auto p = [](double f) { return AsaTrackPoint{0, 0, 1, f, true}; };
  // The track jumps 3 Hz and comes back to within 0.2 Hz of its start, which is flagged. The
  // second series ends 0.6 Hz away and is not.
  t.tracks[0].points = {p(100), p(103), p(100.2)};
  auto r = compute_asa_significance(spectrum(), t, SignificanceSettings{}, AsaProgressContext{});
  EXPECT_TRUE(r->peaks[0].suspicious_frequency_jump);
  t.tracks[0].points = {p(100), p(103), p(100.6)};
  r = compute_asa_significance(spectrum(), t, SignificanceSettings{}, AsaProgressContext{});
  EXPECT_FALSE(r->peaks[0].suspicious_frequency_jump);
}

TEST(AsaSignificance, Checks) {
  const AsaProgressContext none;
  const SignificanceSettings bad[] = {{33, 0.55, 0.2, 0.15, 0.1},
                                      {2, -0.1, 0.2, 0.15, 0.1},
                                      {2, 0, 0, 0, 0},
                                      {2, std::numeric_limits<double>::infinity(), 0, 0, 0}};
  for (const auto& s : bad) {
    EXPECT_EQ(compute_asa_significance(spectrum(), tracking({}), s, none).error(), "Invalid ASA significance settings");
    EXPECT_FALSE(validate_significance_settings(s).ok());
  }
  // The accepted edge cases: the largest reach, a negative zero as weight, and a single weight
  // above zero.
  EXPECT_TRUE(validate_significance_settings({32, -0.0, 0, 0, 1}).ok());
  // Weights up to the limit keep every score finite; one above it is refused by its key.
  const auto at_limit =
      compute_asa_significance(spectrum(), tracking({{12}, {20}}), {2, 1e300, 1e300, 1e300, 1e300}, none);
  ASSERT_TRUE(at_limit.ok()) << at_limit.error();
  for (const auto& peak : at_limit->peaks) EXPECT_TRUE(std::isfinite(peak.significance_score));
  const std::pair<double SignificanceSettings::*, const char*> weights[] = {
      {&SignificanceSettings::energy_weight, "energyWeight"},
      {&SignificanceSettings::presence_weight, "presenceWeight"},
      {&SignificanceSettings::prominence_weight, "prominenceWeight"},
      {&SignificanceSettings::stability_weight, "stabilityWeight"}};
  for (const auto& [weight, key] : weights) {
    SignificanceSettings s;
    // The score multiplies the weighted sum by 100 before dividing. Four weights of 1e300 reach at
    // most 4e302, which a double holds, but 1e308 × 100 would overflow.
    s.*weight = 1e308;
    EXPECT_EQ(compute_asa_significance(spectrum(), tracking({{12}}), s, none).error(),
              "Invalid ASA significance settings: invalid value for `" + std::string(key) +
                  "`: floating point `1e308`, expected at most 1e300");
  }

  struct Case {
    void (*edit)(AsaChannelSpectra&, AsaPeakTracking&);
    const char* error;
  };
  // Each edit starts from a fresh valid pair, so its error has one cause. Two powers of 1e308 are
  // finite on their own but overflow when summed; that error comes before the RMS mismatch the
  // same edit creates.
  const Case cases[] = {
      {[](AsaChannelSpectra&, AsaPeakTracking& t) { t.block_count = 2; }, "Invalid or incompatible ASA Stage-4 inputs"},
      {[](AsaChannelSpectra&, AsaPeakTracking& t) { t.channel_index = 1; },
       "Invalid or incompatible ASA Stage-4 inputs"},
      {[](AsaChannelSpectra& s, AsaPeakTracking&) { s.peak_hold.pop_back(); },
       "Invalid or incompatible ASA Stage-4 inputs"},
      {[](AsaChannelSpectra& s, AsaPeakTracking&) { s.power_average[3] = -1; },
       "Invalid or incompatible ASA Stage-4 inputs"},
      {[](AsaChannelSpectra& s, AsaPeakTracking&) { s.power_average[3] = 1e308, s.power_average[4] = 1e308; },
       "Nonfinite ASA mean-square total"},
      {[](AsaChannelSpectra& s, AsaPeakTracking&) { s.band_rms *= 1.001; },
       "Stage-1 RMS and Power Average are inconsistent"},
      {[](AsaChannelSpectra&, AsaPeakTracking& t) {
         // Candidate bins must be strictly ascending, so a repeated bin is refused as well as a
         // descending pair.
         t = tracking({{10}, {10}});
       },
       "Invalid Stage-3 peak candidate order or data"},
      {[](AsaChannelSpectra&, AsaPeakTracking& t) {
         t = tracking({{12}, {11}});
       },
       "Invalid Stage-3 peak candidate order or data"},
      {[](AsaChannelSpectra&, AsaPeakTracking& t) { t = tracking({{40}}); },
       "Invalid Stage-3 peak candidate order or data"},
      {[](AsaChannelSpectra&, AsaPeakTracking& t) {
         t = tracking({{10, 100.5}});
       },
       "Invalid Stage-3 peak candidate order or data"},
  };
  for (const Case& c : cases) {
    AsaChannelSpectra s = spectrum();
    AsaPeakTracking t = tracking({{10}});
    c.edit(s, t);
    EXPECT_EQ(compute_asa_significance(s, t, SignificanceSettings{}, none).error(), c.error);
  }
  std::atomic<bool> flag{true};
  AsaProgressContext cancelled;
  cancelled.cancel = &flag;
  EXPECT_EQ(compute_asa_significance(spectrum(), tracking({}), SignificanceSettings{}, cancelled).error(),
            "ASA analysis cancelled");
}

}  // namespace
}  // namespace korvane::asa
