/*
 * Checks the path from tachometer samples to speed: pulse candidates are found, isolated extra
 * pulses are rejected, the intervals between the kept pulses become rpm points, and long lists are
 * thinned for plotting. The first tests call the single steps with pulse positions counted in
 * frames. The later ones write WAV recordings to a temporary directory and read them back, which
 * covers detection, error texts and the limit on candidates.
 */
#include "recorder/tacho_processing.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"
#include "fixtures/wav_writer.h"

namespace korvane::recorder {
namespace {

using testing::Recording;

std::vector<double> train(int count, double period, double first = 0.0) {
  std::vector<double> p;
  for (int i = 0; i < count; ++i) p.push_back(first + period * i);
  return p;
}

// Sorts after adding, so the extra pulse takes its place in time order. p is a copy, and the
// caller's train stays as it was.
std::vector<double> with(std::vector<double> p, double extra) {
  p.push_back(extra);
  std::sort(p.begin(), p.end());
  return p;
}

TEST(TachoProcessing, RejectsIsolatedExtraPulses) {
  struct Case {
    const char* name;
    std::vector<double> candidates;
    std::size_t rejected;
  };
  // In the regular train, 550 splits the interval from 500 to 600 into halves while the intervals
  // on both sides are 100, so it goes. In the speed change, 350 splits 300 to 400 in the same way,
  // but the neighbouring intervals are 100 and 200, so it stays. At 599 the parts are 99 and 1,
  // and 99 is above 0.98 × 100.
  const Case cases[] = {
      {"regular train", train(10, 100.0), 0},
      {"extra pulse half way", with(train(10, 100.0), 550.0), 1},
      {"extra pulse a third of the way", with(train(10, 100.0), 433.0), 1},
      {"extra as the second candidate", with(train(10, 100.0), 50.0), 0},
      {"extra as the first candidate", with(train(10, 100.0, 100.0), 50.0), 0},
      {"extra as the second-to-last candidate", with(train(10, 100.0), 850.0), 0},
      {"extra as the last candidate", with(train(10, 100.0), 950.0), 0},
      {"extra close to a regular pulse", with(train(10, 100.0), 599.0), 0},  // max(before, after) ≥ 0.98 × mean
      {"speed change: P and N disagree", {0, 100, 200, 300, 350, 400, 600, 800}, 0},
  };
  for (const auto& c : cases) {
    const auto kept = reject_extra_pulses(c.candidates);
    EXPECT_EQ(c.candidates.size() - kept.size(), c.rejected) << c.name;
  }
  // The counts above do not show which pulse was dropped; this does.
  const auto kept = reject_extra_pulses(with(train(10, 100.0), 550.0));
  EXPECT_EQ(kept, train(10, 100.0));
}

TEST(TachoProcessing, IntervalConsistency) {
  const double fs = 25600.0;
  // One missing pulse: the 2T interval has six neighbours of T and is invalid.
  std::vector<double> missing = train(12, 100.0);
  // Removes the pulse at 600. Eleven pulses remain, giving ten intervals, and the one at index 5
  // runs from 500 to 700.
  missing.erase(missing.begin() + 6);
  auto r = compute_interval_rpm(missing, fs, 1);
  ASSERT_EQ(r.points.size(), 10u);
  EXPECT_EQ(r.invalid, 1u);
  EXPECT_EQ(r.valid, 9u);
  EXPECT_FALSE(r.points[5].rpm);
  // 100 frames at 25600 Hz and one pulse per revolution make 15360 rpm.
  EXPECT_DOUBLE_EQ(*r.points[0].rpm, 60.0 * fs / 100.0);
  // A point lies midway between its two pulses, here at frame 600. An invalid interval keeps its
  // point and time and lacks just the rpm.
  EXPECT_DOUBLE_EQ(r.points[5].time_seconds, (500.0 + 700.0) / (2.0 * fs));

  // Pulses per revolution divide the rate.
  auto two = compute_interval_rpm(train(5, 100.0), fs, 2);
  EXPECT_DOUBLE_EQ(*two.points[0].rpm, 60.0 * fs / 200.0);

  // Two or three kept pulses: fewer than two neighbours, so every interval is consistent.
  auto three = compute_interval_rpm(std::vector<double>{0.0, 100.0, 500.0}, fs, 1);
  // The intervals are 100 and 400. Even a fourfold difference is accepted, since each has a single
  // neighbour to be compared with.
  EXPECT_EQ(three.valid, 2u);
  // A zero interval is invalid; fewer than two pulses give no interval.
  auto zero = compute_interval_rpm(std::vector<double>{0.0, 100.0, 100.0, 200.0}, fs, 1);
  EXPECT_FALSE(zero.points[1].rpm);
  EXPECT_EQ(zero.invalid, 1u);
  EXPECT_TRUE(compute_interval_rpm(std::vector<double>{5.0}, fs, 1).points.empty());

  // No strict majority cluster: consistent however short the interval.
  auto spread = compute_interval_rpm(std::vector<double>{0, 100, 300, 700, 710, 1510, 3110}, fs, 1);
  // The intervals are 100, 200, 400, 10, 800 and 1600. No two are alike, so the one of 10 frames
  // has no agreeing group to be judged against.
  EXPECT_TRUE(spread.points[3].rpm);
}

TEST(TachoProcessing, PlotDecimation) {
  // 20000 points is the largest list passed through unchanged; one more starts the reduction.
  std::vector<RpmPoint> points(20000, RpmPoint{0.0, 1000.0});
  auto [same, decimated] = decimate_rpm_points(points);
  EXPECT_FALSE(decimated);
  EXPECT_EQ(same.size(), 20000u);

  points.assign(20001, RpmPoint{0.0, 1000.0});
  // With the index as time, the output shows which input points were picked.
  for (std::size_t i = 0; i < points.size(); ++i) points[i].time_seconds = static_cast<double>(i);
  // In the first bucket of five, the first, lowest, highest and last values are at indices 0, 1, 2
  // and 4, so index 3 is dropped.
  const double rpms[5] = {5, 1, 9, 3, 4};
  for (std::size_t i = 0; i < 5; ++i) points[i].rpm = rpms[i];
  // Both points fall in bucket 1, indices 5 to 9. That bucket gives index 7 alone, without its
  // valid points.
  points[7].rpm.reset();
  points[8].rpm.reset();
  auto [out, reduced] = decimate_rpm_points(points);
  EXPECT_TRUE(reduced);
  // Bucket 0: first, lowest, highest, last; bucket 1: its first invalid point; the other 3998
  // full buckets of equal values: first and last; the last bucket holds one point.
  ASSERT_EQ(out.size(), 4u + 1u + 3998u * 2u + 1u);
  const double expected[] = {0, 1, 2, 4, 7, 10, 14};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(out[i].time_seconds, expected[i]);
  EXPECT_EQ(out.back().time_seconds, 20000.0);
}

// Writes a recording with one silent vibration channel and, if wanted, a tachometer channel. The
// directory is a member, so it lives as long as the path into it.
struct TachoFile {
  testing::TempDir dir;
  std::string path;
  explicit TachoFile(std::vector<float> tacho, bool with_tacho = true) {
    Recording r;
    // The length is taken here because tacho is moved from on the next line. It also sets the
    // duration when no tachometer channel is written.
    r.channels = {std::vector<float>(tacho.size(), 0.0f)};
    if (with_tacho) r.tacho = std::move(tacho);
    path = dir.write("t.wav", r.bytes());
  }
};

TEST(TachoProcessing, ReadsTheTachometerChannel) {
  // The file does not exist, yet the error concerns the pulses per revolution, so that argument is
  // checked before the file is opened.
  EXPECT_EQ(read_tacho_rpm("/nonexistent/x.wav", 0, true).error(), "Pulses per revolution must be positive");

  TachoFile none(std::vector<float>(100, 0.0f), false);
  auto no_tacho = read_tacho_rpm(none.path, 3, true);
  ASSERT_TRUE(no_tacho.ok());
  // A recording without a tachometer is a success with zero counts, not an error. 100 frames at
  // 25600 Hz last 0.00390625 s.
  EXPECT_EQ(rpm_result_json(*no_tacho),
            "{\"hasTacho\":false,\"sampleRateHz\":25600,\"durationSeconds\":0.00390625,\"pulsesPerRevolution\":3,"
            "\"detectedPulses\":0,\"rejectedPulses\":0,\"invalidIntervals\":0,\"validIntervals\":0,"
            "\"plotDecimated\":false,\"points\":[]}");

  // Candidates: 0.5, infinity and NaN are none; 0.8 sits on its frame, 1.3 five frames later.
  std::vector<float> t(1000, 0.0f);
  t[10] = 0.5f;
  t[20] = std::numeric_limits<float>::infinity();
  t[30] = std::numeric_limits<float>::quiet_NaN();
  t[100] = 0.8f;
  t[200] = 1.3f;
  t[400] = 0.8f;
  TachoFile f(t);
  auto r = read_tacho_rpm(f.path, 1, true);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->detected_pulses, 3u);
  EXPECT_EQ(r->rejected_pulses, 0u);
  ASSERT_EQ(r->points.size(), 2u);
  // The pulses lie at 100, 205 and 400, so the intervals are 105 and 195 frames, about 14629 and
  // 7877 rpm.
  EXPECT_NEAR(*r->points[0].rpm, 60.0 * 25600.0 / 105.0, 1e-3);
  EXPECT_NEAR(*r->points[1].rpm, 60.0 * 25600.0 / 195.0, 1e-3);

  auto generic = [] {
    Recording g;
    g.channels = {std::vector<float>(4, 0.0f)};
    // Leaves a WAV without the koh data, which the reader must refuse.
    g.koh.reset();
    return g.bytes();
  }();
  EXPECT_EQ(read_tacho_rpm(f.dir.write("g.wav", generic), 1, true).error(), "Not an AVV-711 vibration WAV");
}

TEST(TachoProcessing, PulseTrainThroughTheFile) {
  // 300 revolutions of 85.3 frames with one extra pulse and one missing pulse.
  std::vector<double> pos = testing::regular_positions(25600, 3.25, 85.3);
  pos.erase(pos.begin() + 200);
  // Placed 40 frames after a regular pulse, nearly half way through an interval of 85.3, and far
  // from the gap so that the two disturbances do not affect each other.
  pos.push_back(pos[50] + 40.0);
  const auto tacho = testing::tacho_pulses(25600, pos);
  TachoFile f(tacho);
  auto recording = open_wav_recording(f.path, "changed");
  ASSERT_TRUE(recording.ok()) << recording.error();
  auto r = read_tacho_rpm_for_statistics(*recording, 2);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->detected_pulses, pos.size());
  // Just the added pulse goes. The gap left by the erased one shows up as a single invalid
  // interval of double length.
  EXPECT_EQ(r->rejected_pulses, 1u);
  EXPECT_EQ(r->invalid_intervals, 1u);
  // One pulse is rejected, and the remaining pos.size() - 1 pulses enclose one interval fewer.
  EXPECT_EQ(r->valid_intervals + r->invalid_intervals, pos.size() - 2);
  EXPECT_FALSE(r->plot_decimated);
  for (const RpmPoint& p : r->points)
    if (p.rpm) {
      // Two pulses per revolution give about 9003.5 rpm. Whole-frame positions would give
      // intervals of 85 or 86 frames, about 9035 or 8930 rpm, so the tolerance requires positions
      // finer than a frame.
      EXPECT_NEAR(*p.rpm, 60.0 * 25600.0 / (85.3 * 2), 0.01);
    }
}

TEST(TachoProcessing, CandidateLimit) {
  testing::TempDir dir;
  // Tests the largest accepted number of candidates and the first one beyond it.
  for (std::uint64_t frames : {std::uint64_t{kMaxTachoCandidates}, std::uint64_t{kMaxTachoCandidates + 1}}) {
    const std::string path = dir.file("many.wav");
    // The callback fills blocks of n frames, so the test need not hold the whole recording in one
    // buffer.
    ASSERT_TRUE(testing::write_streamed_recording(path, 1, true, 25600, testing::KohChunk{}, frames,
                                                  [](std::uint64_t, std::size_t n, float* out) {
                                                    for (std::size_t i = 0; i < n; ++i) {
                                                      // Samples are interleaved, vibration first and
                                                      // tachometer second. A tachometer value of 0.8
                                                      // throughout makes each frame a candidate, so the
                                                      // frame count equals the candidate count.
                                                      out[2 * i] = 0.0f;
                                                      out[2 * i + 1] = 0.8f;
                                                    }
                                                  }));
    auto r = read_tacho_rpm(path, 1, true);
    if (frames == kMaxTachoCandidates) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r->detected_pulses, kMaxTachoCandidates);
      EXPECT_TRUE(r->plot_decimated);
    } else {
      // Beyond the limit the read fails as a whole instead of returning a shortened list.
      EXPECT_EQ(r.error(), "Too many tacho candidates; check tachometer signal");
    }
  }
}

}  // namespace
}  // namespace korvane::recorder
