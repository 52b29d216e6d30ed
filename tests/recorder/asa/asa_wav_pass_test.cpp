#include "recorder/asa/asa_wav_pass.h"

#include <fstream>
#include <functional>
#include <limits>
#include <span>

#include <gtest/gtest.h>

#include "commands/wire/asa_wire.h"
#include "fixtures/asa_records.h"
#include "fixtures/asa_session.h"
#include "recorder/asa/asa_pipeline.h"
#include "recorder/wav_probe.h"
#include "recorder/wav_reader.h"

namespace korvane::asa {
namespace {

using Step = testing::AsaStep;
using Session = testing::AsaSession;

// 4 channels (channel 1 velocity, the others acceleration), `blocks` blocks of 256 every 128
// frames.
testing::Recording four_channels(std::uint64_t blocks) {
  return testing::asa_machine_recording(256 + (blocks - 1) * 128, 1024, 4, 0x0010);
}

// The JSON forms of the records of two lists, one by one.
template <typename T>
void expect_same_json(const std::vector<T>& got, const std::vector<T>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    JsonWriter a, b;
    write_json(a, got[i]);
    write_json(b, expected[i]);
    EXPECT_EQ(a.take(), b.take()) << i;
  }
}

// Both passes over `blocks` blocks against the same passes made block by block, channel by
// channel, with the stage functions.
void expect_passes_as_block_by_block(std::uint64_t blocks) {
  SCOPED_TRACE(blocks);
  Session run(four_channels(blocks));
  const AsaRequest request = run.request(256, 128, "V");
  auto spectra = run_asa_spectra(request);
  auto tracking = run_asa_peak_tracking(request, PeakDetectorSettings{}, PeakTrackerSettings{});
  ASSERT_TRUE(spectra.ok() && tracking.ok());

  // The same passes block by block, channel by channel, with the stage functions.
  auto probe = recorder::probe_wav_file(run.path);
  const AsaBandRequest band = prepare_asa_band(0, 0, 0, 0, 0);
  auto processors = [&] {
    std::vector<AsaSpectrumProcessor> out;
    for (std::uint16_t c = 0; c < 4; ++c)
      out.push_back(new_asa_spectrum_processor(256, 1024.0, c, c == 1 ? 1 : 0, 1, band).value());
    return out;
  };
  auto each_block = [&](const std::function<void(std::uint16_t, std::span<const float>, std::uint64_t)>& f) {
    for (std::uint64_t k = 0; k < blocks; ++k) {
      auto block = recorder::read_wav_block(run.path, *probe, k * 128, 256, std::nullopt, false);
      for (const recorder::WavBlockChannel& c : block->channels) f(c.channel_index, c.samples, k * 128);
    }
  };
  std::vector<AsaSpectrumProcessor> first = processors();
  each_block([&](std::uint16_t c, std::span<const float> x, std::uint64_t) {
    ASSERT_TRUE(add_asa_spectrum_block(first[c], x).ok());
  });
  std::vector<AsaChannelSpectra> expected_spectra;
  for (AsaSpectrumProcessor& p : first) expected_spectra.push_back(finish_asa_spectra(std::move(p)).value());
  expect_same_json(*spectra, expected_spectra);

  std::vector<AsaPeakTracker> trackers;
  for (const AsaChannelSpectra& s : expected_spectra)
    trackers.push_back(
        new_asa_peak_tracker(s, detect_asa_peaks(s, PeakDetectorSettings{}, nullptr).value(), PeakTrackerSettings{})
            .value());
  std::vector<AsaSpectrumProcessor> second = processors();
  const AsaProgressContext none;
  each_block([&](std::uint16_t c, std::span<const float> x, std::uint64_t start) {
    ASSERT_TRUE(add_asa_spectrum_block(second[c], x).ok());
    const double time = (static_cast<double>(start) + 128.0) / 1024.0;
    ASSERT_TRUE(add_asa_tracking_block(trackers[c], second[c].block_amplitudes, time, none).ok());
  });
  std::vector<AsaPeakTracking> expected_tracking;
  for (AsaPeakTracker& t : trackers) expected_tracking.push_back(finish_asa_tracks(std::move(t), none).value());
  expect_same_json(*tracking, expected_tracking);
}

TEST(AsaWavPass, ChannelsSideBySideAsBlockByBlock) {
  // One block; three batches of blocks read ahead; more batches than are held at once.
  for (std::uint64_t blocks : {1, 80, 233}) expect_passes_as_block_by_block(blocks);
}

TEST(AsaWavPass, FailureInALaterBatchAfterItsReports) {
  // 80 blocks, the last batch read ahead holding the failure; 233, a batch after it worked while
  // its blocks are reported.
  for (std::uint64_t blocks : {80, 233}) {
    SCOPED_TRACE(blocks);
    const int total = static_cast<int>(blocks);
    // A NaN in channel 2 at frame 5960, which blocks 45 and 46 hold: the first pass reports 45
    // blocks and fails on block 45, as a block-by-block pass does.
    testing::Recording rec = four_channels(blocks);
    rec.channels[2][5960] = std::numeric_limits<float>::quiet_NaN();
    Session run(rec);
    run.blocks = blocks;
    EXPECT_EQ(run_asa_presentation(run.request(256, 128, "V"), run.context()).error(),
              "Invalid ASA samples or block length");
    std::vector<Step> expected = {{AsaStage::Spectra, 0, std::nullopt}};
    for (std::uint64_t k = 0; k <= 45; ++k)
      expected.push_back({AsaStage::Spectra, static_cast<int>(35 * k / blocks), k});
    EXPECT_EQ(run.steps, expected);

    // Grown after the report of block 50: the next block fails, though it was read before.
    Session grown(four_channels(blocks));
    grown.blocks = blocks;
    grown.on_step = [&](const Step& s) {
      if (s.completed == 50u) std::ofstream(grown.path, std::ios::app) << 'x';
    };
    EXPECT_EQ(run_asa_presentation(grown.request(256, 128, "V"), grown.context()).error(),
              "WAV changed during ASA analysis; reopen the recording");
    EXPECT_EQ(grown.steps.back(), (Step{AsaStage::Spectra, 35 * 50 / total, 50}));
  }
}

}  // namespace
}  // namespace korvane::asa
