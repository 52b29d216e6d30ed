/*
 * Drives the peak tracker through its whole life: it is made from spectra and a detection, given
 * blocks of amplitudes one at a time, and then moved into the finishing call that returns the
 * tracks. Detections are made by hand with bin k at k Hz, so expected frequencies can be read off
 * the bin numbers. Separate tests call the track statistics and the jump test directly on lists of
 * points. The tracker without points is held to the one that keeps them, and rejected blocks, bad
 * settings and cancellation are checked by their messages.
 */
#include "recorder/asa/peak_tracker.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "fixtures/asa_records.h"

namespace korvane::asa {
namespace {

using testing::asa_spectra;

// The bins are taken over in the order given and unchecked, so that tests can also build
// detections the tracker must refuse.
AsaPeakDetection detection_at(std::vector<std::uint64_t> bins, double peak_hold = 1.0, double background = 0.1) {
  AsaPeakDetection d;
  d.unit = "m/s²";
  for (std::uint64_t b : bins) {
    AsaPeakCandidate c;
    c.bin_index = b;
    c.bin_frequency_hz = static_cast<double>(b);
    c.interpolated_frequency_hz = static_cast<double>(b);
    c.peak_hold = peak_hold;
    c.local_background = background;
    d.candidates.push_back(c);
  }
  return d;
}

AsaPeakTracker tracker_for(std::vector<std::uint64_t> bins, PeakTrackerSettings settings = {}, bool keep = true,
                           std::size_t n = 40) {
  // The spectra have n bins, and a block added later must have the same number of values.
  auto t = new_asa_peak_tracker(asa_spectra(std::vector<double>(n, 1.0)), detection_at(bins), settings, keep);
  EXPECT_TRUE(t.ok()) << t.error();
  return std::move(t).value();
}

TEST(AsaPeakTracker, SearchWindowsOfNeighbouringCandidates) {
  struct Case {
    std::vector<std::uint64_t> bins;
    std::uint64_t radius;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> windows;
  };
  // Windows reach the radius to both sides, are clipped to bins 0 to 39, and are cut between
  // neighbours that would overlap. For 10 and 13 with radius 2, the reaches 8 to 12 and 11 to 15
  // are cut at (10 + 13) / 2 = 11, rounded down, so the second window starts at 12. For 38 and 39
  // the cut leaves the last window a single bin.
  const Case cases[] = {
      {{10, 11}, 2, {{8, 10}, {11, 13}}},
      {{10, 13}, 2, {{8, 11}, {12, 15}}},
      {{1, 38, 39}, 3, {{0, 4}, {35, 38}, {39, 39}}},
      {{20}, 0, {{20, 20}}},
  };
  for (const Case& c : cases) {
    const AsaPeakTracker t = tracker_for(c.bins, {c.radius, 0.15, 2.0});
    ASSERT_EQ(t.candidates.size(), c.windows.size());
    // Because the windows are disjoint and ascending, joining them gives the sorted bins without
    // repeats.
    std::vector<std::uint64_t> window_bins;
    for (std::size_t j = 0; j < c.windows.size(); ++j) {
      EXPECT_EQ(t.candidates[j].lo, c.windows[j].first) << j;
      EXPECT_EQ(t.candidates[j].hi, c.windows[j].second) << j;
      for (std::uint64_t k = c.windows[j].first; k <= c.windows[j].second; ++k) window_bins.push_back(k);
    }
    // The bins a block is read at: those of the windows.
    EXPECT_EQ(asa_tracker_bins(t), window_bins);
  }
}

TEST(AsaPeakTracker, PointsOfOneBlock) {
  const AsaProgressContext none;
  AsaPeakTracker t = tracker_for({10, 20, 30});
  std::vector<double> v(40, 0.0);
  v[9] = 0.5, v[10] = 0.9, v[11] = 0.5;  // refined, symmetric: exactly bin 10
  v[20] = 0.3, v[22] = 0.3;              // equal values: the lower bin (neighbour 0: unrefined)
  v[30] = 0.12;                          // below 0.15 × peak hold: not present
  ASSERT_TRUE(add_asa_tracking_block(t, v, 1.5, none).ok());
  // A time of -0.0 counts as zero and is accepted, while -0.5 is refused in the checks further
  // down.
  ASSERT_TRUE(add_asa_tracking_block(t, std::vector<double>(40, 0.0), -0.0, none).ok());
  // Finishing takes the tracker over, so no block can be added to t after this.
  auto r = finish_asa_tracks(std::move(t), none);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->tracks.size(), 3u);
  const AsaTrackPoint& a = r->tracks[0].points[0];
  EXPECT_TRUE(a.present);
  EXPECT_EQ(a.frequency_hz, 10.0);
  EXPECT_EQ(a.amplitude, 0.9);
  EXPECT_EQ(a.time_seconds, 1.5);
  const AsaTrackPoint& b = r->tracks[1].points[0];
  EXPECT_TRUE(b.present);
  EXPECT_EQ(b.frequency_hz, 20.0);
  const AsaTrackPoint& c = r->tracks[2].points[0];
  EXPECT_FALSE(c.present);
  // An absent point keeps the amplitude that was measured but carries no frequency.
  EXPECT_EQ(c.amplitude, 0.12);
  EXPECT_EQ(c.frequency_hz, std::nullopt);
  EXPECT_EQ(r->tracks[0].points[1].block_index, 1u);
  EXPECT_FALSE(r->tracks[0].points[1].present);  // an amplitude of 0 is never present
  EXPECT_EQ(r->block_count, 2u);
  EXPECT_EQ(r->tracks[2].present_count, 0u);
  // A track that is never present has a presence of 0, while its mean and time of maximum have no
  // value rather than a zero that could be taken for a measurement.
  EXPECT_EQ(r->tracks[2].presence_percent, 0.0);
  EXPECT_EQ(r->tracks[2].mean_amplitude, std::nullopt);
  EXPECT_EQ(r->tracks[2].time_of_max_seconds, std::nullopt);
  // Present in the first of two blocks.
  EXPECT_EQ(r->tracks[0].presence_percent, 50.0);
}

TEST(AsaPeakTracker, RefinedFrequencyInsideTheWindow) {
  const AsaProgressContext none;
  AsaPeakTracker t = tracker_for({10});
  std::vector<double> v(40, 0.0);
  v[9] = 0.2, v[10] = 0.9, v[11] = 0.6;
  ASSERT_TRUE(add_asa_tracking_block(t, v, 0.0, none).ok());
  auto r = finish_asa_tracks(std::move(t), none);
  const double la = std::log(0.2), lb = std::log(0.9), lc = std::log(0.6);
  // Vertex of the parabola through the logarithms of the three amplitudes. Here delta is about
  // 0.288 bins towards the larger neighbour, bin 11; the factors 2.0 and 0.5 cancel, so the
  // expected frequency is about 10.288 Hz.
  const double delta = 0.5 * (la - lc) / (la - 2 * lb + lc);
  EXPECT_DOUBLE_EQ(*r->tracks[0].points[0].frequency_hz, 10.0 + 2.0 * delta * 0.5);
}

TEST(AsaPeakTracker, TrackStatistics) {
  AsaPeakCandidate c;
  // Blocks lie half a second apart, and the frequency passed in is dropped when the point is not
  // present.
  auto point = [](std::uint64_t k, double amp, bool present, double f) {
    return AsaTrackPoint{k, 0.5 * static_cast<double>(k), amp, present ? std::optional<double>(f) : std::nullopt,
                         present};
  };
  // Presence in blocks 0, 3, 5, 7; the largest amplitude in blocks 3 and 7: the later one.
  std::vector<AsaTrackPoint> points = {point(0, 1, true, 10.0), point(1, 9, false, 0),  point(2, 0.5, false, 0),
                                       point(3, 3, true, 10.5), point(4, 0, false, 0),  point(5, 2, true, 9.5),
                                       point(6, 0, false, 0),   point(7, 3, true, 10.0)};
  // Only present points enter the statistics, so the amplitude 9 of block 1 is neither the maximum
  // nor part of the mean (1 + 3 + 2 + 3) / 4 = 2.25.
  const AsaPeakTrack t = summarize_asa_track(c, points);
  EXPECT_EQ(t.present_count, 4u);
  EXPECT_EQ(t.presence_percent, 50.0);
  EXPECT_EQ(t.mean_amplitude, 2.25);
  EXPECT_EQ(t.min_amplitude, 1.0);
  EXPECT_EQ(t.max_amplitude, 3.0);
  EXPECT_EQ(t.amplitude_range, 2.0);
  // The squared deviations from 2.25 are divided by the count of 4, not by 3, before the root is
  // taken and related to the mean.
  EXPECT_DOUBLE_EQ(*t.amplitude_cv, std::sqrt((1.5625 + 0.5625 + 0.0625 + 0.5625) / 4) / 2.25);
  EXPECT_EQ(t.mean_frequency_hz, 10.0);
  // Drift is the highest minus the lowest frequency, 10.5 - 9.5, not the last minus the first,
  // which would be 0 here.
  EXPECT_EQ(t.frequency_drift_hz, 1.0);
  EXPECT_EQ(t.time_of_max_seconds, 3.5);
  EXPECT_EQ(t.points.size(), 8u);

  // One present point is enough for all the statistics: the spreads are 0 rather than without a
  // value, and the time is that of block 4.
  const AsaPeakTrack one = summarize_asa_track(c, {point(4, 2, true, 7.0)});
  EXPECT_EQ(one.amplitude_cv, 0.0);
  EXPECT_EQ(one.amplitude_range, 0.0);
  EXPECT_EQ(one.frequency_drift_hz, 0.0);
  EXPECT_EQ(one.time_of_max_seconds, 2.0);
  // No points at all must give 0 percent and not a division by zero.
  EXPECT_EQ(summarize_asa_track(c, {}).presence_percent, 0.0);
}

TEST(AsaPeakTracker, KeptAndSummaryFormsAgree) {
  // A tracker without points gives the same statistics, and its own jump test the result of the
  // test on the points.
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> d(0.0, 1.0);
  // With radius 3 the windows of 5, 9 and 14 touch one another while that of 30 stands alone, and
  // the tracked maximum can move several bins between blocks.
  AsaPeakTracker kept = tracker_for({5, 9, 14, 30}, {3, 0.3, 1.5});
  AsaPeakTracker summary = tracker_for({5, 9, 14, 30}, {3, 0.3, 1.5}, false);
  const AsaProgressContext none;
  for (int b = 0; b < 200; ++b) {
    std::vector<double> v(40);
    // About a fifth of the values are exactly 0, which brings in maxima whose neighbour has no
    // logarithm.
    for (double& x : v) x = d(gen) < 0.2 ? 0.0 : d(gen);
    ASSERT_TRUE(add_asa_tracking_block(kept, v, 0.1 * b, none).ok());
    ASSERT_TRUE(add_asa_tracking_block(summary, v, 0.1 * b, none).ok());
  }
  auto a = finish_asa_tracks(std::move(kept), none);
  auto b = finish_asa_tracks(std::move(summary), none);
  int jumps = 0;
  for (std::size_t i = 0; i < a->tracks.size(); ++i) {
    const AsaPeakTrack& x = a->tracks[i];
    const AsaPeakTrack& y = b->tracks[i];
    EXPECT_TRUE(y.points.empty());
    EXPECT_EQ(x.present_count, y.present_count);
    EXPECT_EQ(x.mean_amplitude, y.mean_amplitude);
    // Compared for exact equality, so both forms must reach their sums by the same arithmetic, not
    // merely by an equivalent one.
    EXPECT_EQ(x.amplitude_cv, y.amplitude_cv);
    EXPECT_EQ(x.mean_frequency_hz, y.mean_frequency_hz);
    EXPECT_EQ(x.time_of_max_seconds, y.time_of_max_seconds);
    EXPECT_EQ(has_suspicious_frequency_jump(x.points, 1.0), y.tracked_frequency_jump);
    // The tracker without points must hold a value here, since there are no points left to test
    // afterwards.
    jumps += *y.tracked_frequency_jump;
  }
  // At least one track must jump, or the agreement above would only cover the answer false.
  EXPECT_GT(jumps, 0);
}

TEST(AsaPeakTracker, ChecksAndCancellation) {
  const AsaProgressContext none;
  const auto spectra = asa_spectra(std::vector<double>(40, 1.0));
  // One setting at a time is out of range. NaN has to be refused too, although it is neither below
  // nor above a limit.
  const PeakTrackerSettings bad[] = {
      {33, 0.15, 2}, {2, 1.1, 2}, {2, 0.15, 0.5}, {2, 0.15, 101}, {2, std::numeric_limits<double>::quiet_NaN(), 2}};
  for (const auto& s : bad)
    EXPECT_EQ(new_asa_peak_tracker(spectra, detection_at({10}), s).error(), "Invalid ASA tracking settings");
  // These low values are still allowed; radius 0 searches the candidate's own bin alone.
  EXPECT_TRUE(new_asa_peak_tracker(spectra, detection_at({10}), {0, 0, 1}).ok());

  const char* kInput = "Invalid ASA peak tracker input";
  AsaPeakDetection other_channel = detection_at({10});
  other_channel.channel_index = 1;
  AsaPeakDetection other_unit = detection_at({10});
  other_unit.unit = "mm/s";
  AsaPeakDetection negative = detection_at({10}, 1.0, -0.5);
  // Bins must rise strictly, so both a repeat and a step back are refused, and bin 40 is the first
  // one past a spectrum of 40.
  for (const AsaPeakDetection& d :
       {other_channel, other_unit, detection_at({12, 12}), detection_at({12, 11}), detection_at({40}), negative})
    EXPECT_EQ(new_asa_peak_tracker(spectra, d, {}).error(), kInput);

  AsaPeakTracker t = tracker_for({10});
  const char* kBlock = "Invalid ASA tracking block or timestamp";
  std::vector<double> v(40, 0.0);
  EXPECT_EQ(add_asa_tracking_block(t, v, -0.5, none).error(), kBlock);
  EXPECT_EQ(add_asa_tracking_block(t, std::vector<double>(39, 0.0), 0, none).error(), kBlock);
  // The bad values sit away from the candidate at bin 10, the last one at the end of the block: a
  // block is checked as a whole and not just where it is read for the candidate.
  for (const auto& [at, value] : {std::pair{3, -0.001}, {39, std::nan("")}, {0, INFINITY}, {20, -INFINITY}}) {
    std::vector<double> with_bad = v;
    with_bad[at] = value;
    EXPECT_EQ(add_asa_tracking_block(t, with_bad, 0, none).error(), kBlock) << at;
  }
  // Refused blocks are not counted, so finishing now fails for want of a block.
  EXPECT_EQ(t.blocks_added, 0u);
  EXPECT_EQ(finish_asa_tracks(std::move(t), none).error(), "ASA tracking needs at least one block");

  // A detection without candidates counts every block.
  AsaPeakTracker empty = tracker_for({});
  ASSERT_TRUE(add_asa_tracking_block(empty, std::vector<double>(40, 0.0), 0, none).ok());
  auto r = finish_asa_tracks(std::move(empty), none);
  EXPECT_EQ(r->block_count, 1u);
  EXPECT_TRUE(r->tracks.empty());

  std::atomic<bool> flag{true};
  AsaProgressContext cancelled;
  // The context holds a pointer to the flag, which must live as long as the context is used.
  cancelled.cancel = &flag;
  AsaPeakTracker c = tracker_for({10});
  EXPECT_EQ(add_asa_tracking_block(c, std::vector<double>(40, 0.0), 0, cancelled).error(), "ASA analysis cancelled");
  // This block is needed so that finishing meets the cancellation and not the demand for at least
  // one block.
  ASSERT_TRUE(add_asa_tracking_block(c, std::vector<double>(40, 0.0), 0, none).ok());
  EXPECT_EQ(finish_asa_tracks(std::move(c), cancelled).error(), "ASA analysis cancelled");
}

TEST(AsaPeakTracker, JumpTest) {
  // All points share block 0 and time 0, so the expected answers rest on their order and
  // frequencies alone.
  auto p = [](double f) { return AsaTrackPoint{0, 0, 1, f, true}; };
  const AsaTrackPoint absent{0, 0, 1, std::nullopt, false};
  struct Case {
    std::vector<AsaTrackPoint> points;
    double x;
    bool jump;
  };
  // A jump leaves by more than the limit and comes back near its start over three neighbouring
  // points. With limit 1.0, 100, 103, 100.2 is one, but a return to 100.6 is not near enough, two
  // points have no return, and an absent point in between breaks the run. The run may lie anywhere
  // in the list, and a limit of 0 reports nothing.
  const Case cases[] = {
      {{p(100), p(103), p(100.2)}, 1.0, true},
      {{p(100), p(103), p(100.6)}, 1.0, false},
      {{p(100), p(103)}, 1.0, false},
      {{p(100), absent, p(103), p(100.2)}, 1.0, false},
      {{p(99), p(100), p(103), p(100.2), p(90)}, 1.0, true},
      {{p(100), p(103), p(100.2)}, 0.0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_suspicious_frequency_jump(c.points, c.x), c.jump);
}

}  // namespace
}  // namespace korvane::asa
