/*
 * Runs the ASA pipeline on small synthetic recordings and checks its progress reports,
 * cancellation, reaction to files that change underneath it, order of checks, and results.
 * AsaSession supplies the request and context, keeps the reported steps and lets a test act inside
 * a report through on_step. The pipeline reads the recording twice, first for spectra and then for
 * peak tracking, and reports as it goes. Those reports are the points where the tests cancel the
 * run or grow, touch, replace or remove the file.
 */
#include "recorder/asa/asa_pipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fixtures/asa_records.h"
#include "fixtures/asa_session.h"
#include "recorder/wav_probe.h"
#include "recorder/wav_reader.h"

namespace korvane::asa {
namespace {

using Step = testing::AsaStep;
using Session = testing::AsaSession;

// 1024 frames, blocks of 256 every 128 frames: 7 blocks.
testing::Recording small() { return testing::asa_machine_recording(1024); }

TEST(AsaPipeline, FullRunReportsEveryCheckpoint) {
  Session run(small());
  auto doc = run_asa_presentation(run.request(), run.context());
  ASSERT_TRUE(doc.ok()) << doc.error();
  std::vector<Step> expected = {{AsaStage::Spectra, 0, std::nullopt}};
  // Seven blocks give eight reports, since k = 0 is reported before the first block is done. The
  // percentage rises by 35 / 7 = 5 per block, from 0 to 35; the tracking pass below does the same
  // from 40 to 75.
  for (std::uint64_t k = 0; k <= 7; ++k) expected.push_back({AsaStage::Spectra, static_cast<int>(35 * k / 7), k});
  expected.push_back({AsaStage::PeakDetection, 35, std::nullopt});
  for (std::uint64_t k = 0; k <= 7; ++k)
    expected.push_back({AsaStage::PeakTracking, static_cast<int>(40 + 35 * k / 7), k});
  // These stages report once, without a block number, except Presentation, which reports at 97 and
  // again at 100.
  for (auto [stage, percent] : {std::pair{AsaStage::Significance, 75},
                                {AsaStage::Grouping, 80},
                                {AsaStage::Consolidation, 87},
                                {AsaStage::Prioritization, 90},
                                {AsaStage::Scoring, 94},
                                {AsaStage::Presentation, 97},
                                {AsaStage::Presentation, 100}})
    expected.push_back({stage, percent, std::nullopt});
  // Compares the full sequence, so an extra, missing or reordered report fails.
  EXPECT_EQ(run.steps, expected);

  // Both channels found the 48 Hz harmonics and the 304 Hz sideband family.
  ASSERT_EQ(doc->channels.size(), 2u);
  for (const AsaPresentationChannel& c : doc->channels) {
    EXPECT_GE(c.independent.size(), 2u);
    // At 1024 Hz and blocks of 256 the bins are 4 Hz apart, so 48, 304 and the 20 Hz spacing all
    // fall on whole bins and a tolerance of 1 Hz is enough.
    bool harmonic = false, sideband = false;
    for (const AsaPresentationGroup& g : c.independent) {
      harmonic = harmonic || (g.group_type == "harmonic" && std::abs(g.reference_frequency_hz - 48) < 1);
      sideband = sideband || (g.group_type == "sideband_candidate" && std::abs(g.reference_frequency_hz - 304) < 1 &&
                              std::abs(g.spacing_hz - 20) < 1);
    }
    EXPECT_TRUE(harmonic && sideband) << c.channel_index;
    EXPECT_GT(c.independent_coverage_percent, 90.0);
  }
}

TEST(AsaPipeline, Cancellation) {
  // Already set: the run ends at its first report, before the recording is opened.
  Session run(small());
  run.cancel = true;
  // The file does not exist either, so getting the cancellation error and not an open error shows
  // which check comes first.
  AsaRequest missing = run.request();
  missing.file_path += ".missing";
  EXPECT_EQ(run_asa_presentation(missing, run.context()).error(), "ASA analysis cancelled");
  EXPECT_TRUE(run.steps.empty());

  // Set during the second pass, or by the very last report.
  for (Step at : {Step{AsaStage::PeakTracking, 45, 1}, Step{AsaStage::Presentation, 100, std::nullopt}}) {
    Session r(small());
    // The flag is set while a report is being delivered, so the pipeline has to look at it after
    // the report returns. At 100 percent this means that a finished result is thrown away.
    r.on_step = [&](const Step& s) {
      if (s == at) r.cancel = true;
    };
    EXPECT_EQ(run_asa_presentation(r.request(), r.context()).error(), "ASA analysis cancelled");
    // No further step may follow the one that cancelled.
    EXPECT_EQ(r.steps.back(), at);
  }
}

TEST(AsaPipeline, ChangedRecordings) {
  const char* kChanged = "WAV changed during ASA analysis; reopen the recording";
  // Grown between two blocks of the first pass.
  Session grown(small());
  grown.on_step = [&](const Step& s) {
    // The temporary stream is destroyed at the end of the statement, so the extra byte is in the
    // file before the pipeline continues. The run must stop before it reports block 2.
    if (s == Step{AsaStage::Spectra, 5, 1}) std::ofstream(grown.path, std::ios::app) << 'x';
  };
  EXPECT_EQ(run_asa_presentation(grown.request(), grown.context()).error(), kChanged);
  EXPECT_EQ(grown.steps.back(), (Step{AsaStage::Spectra, 5, 1}));

  // The same size with another last-write time.
  Session touched(small());
  touched.on_step = [&](const Step& s) {
    if (s != Step{AsaStage::PeakTracking, 45, 1}) return;
    // 1000 seconds after the epoch cannot be the time of a file just written. The size stays the
    // same, so only the timestamp gives the change away.
    const struct timespec times[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, touched.path.c_str(), times, 0), 0);
  };
  EXPECT_EQ(run_asa_presentation(touched.request(), touched.context()).error(), kChanged);

  // Replaced by another file before the second pass: the reopened handle is another file.
  Session replaced(small());
  replaced.on_step = [&](const Step& s) {
    // PeakDetection is reported between the two passes, when the first is complete and the second
    // has not yet opened the file.
    if (s.stage != AsaStage::PeakDetection) return;
    // Writes the same bytes under another name and renames them over the original, so neither
    // length nor content differs.
    const std::string other = replaced.dir.write("other.wav", small().bytes());
    std::filesystem::rename(other, replaced.path);
  };
  EXPECT_EQ(run_asa_presentation(replaced.request(), replaced.context()).error(), kChanged);
  EXPECT_EQ(replaced.steps.back(), (Step{AsaStage::PeakTracking, 40, 0}));

  // Removed before the second pass: no second handle.
  Session removed(small());
  removed.on_step = [&](const Step& s) {
    if (s.stage == AsaStage::PeakDetection) std::filesystem::remove(removed.path);
  };
  EXPECT_EQ(run_asa_presentation(removed.request(), removed.context()).error(),
            "Cannot reopen WAV for ASA: No such file or directory (os error 2)");
}

TEST(AsaPipeline, RequestChecksInOrder) {
  Session run(small());
  // Block size, step and target are wrong too, yet the open error must win. The requests after it
  // use a file that exists, so the later checks come into view one by one.
  AsaRequest missing = run.request(3, 0, "x");
  missing.file_path = run.dir.file("none.wav");
  EXPECT_EQ(run_asa_spectra(missing).error(), "Cannot open WAV file: No such file or directory (os error 2)");
  EXPECT_EQ(run_asa_spectra(run.request(3, 1)).error(), "Invalid ASA FFT block size or overlap");
  EXPECT_EQ(run_asa_spectra(run.request(256, 128, "v")).error(), "ASA target must be A, V or D");
  // A block of 2048 is longer than the 1024 frames of the recording.
  EXPECT_EQ(run_asa_spectra(run.request(2048, 128)).error(), "Invalid ASA FFT block size or overlap");

  testing::Recording generic = small();
  generic.koh.reset();
  Session plain(generic);
  EXPECT_EQ(run_asa_spectra(plain.request()).error(), "Not AVV-711 vibration WAV");
  // The same recording gets another message here: the presentation command words its refusal
  // differently from the spectra command.
  EXPECT_EQ(run_asa_presentation(plain.request(), AsaProgressContext{}).error(), "Missing ASA vibration metadata");

  // Channel 1 records an envelope (measure mode 3): refused when its processor is built.
  Session envelope(testing::asa_machine_recording(1024, 1024, 2, 0x30));
  // The quantity is checked per channel, and one unsupported channel fails the run although
  // channel 0 could be analysed.
  EXPECT_EQ(run_asa_spectra(envelope.request()).error(), "Unsupported source quantity");
}

TEST(AsaPipeline, SpectraOfEveryChannel) {
  // Channel 0 records acceleration, channel 1 velocity; the target is velocity.
  Session run(testing::asa_machine_recording(1024, 1024, 2, 0x10));
  auto spectra = run_asa_spectra(run.request(256, 128, "V"));
  ASSERT_TRUE(spectra.ok()) << spectra.error();
  ASSERT_EQ(spectra->size(), 2u);
  const AsaChannelSpectra& a = (*spectra)[0];
  const AsaChannelSpectra& v = (*spectra)[1];
  // Acceleration has to be integrated to reach velocity, so channel 0 gets a floor, here one bin:
  // 1024 / 256 = 4 Hz. Channel 1 is velocity already and has none.
  EXPECT_EQ(a.integration_floor_hz, 4.0);
  EXPECT_EQ(v.integration_floor_hz, std::nullopt);
  EXPECT_EQ(a.unit, "mm/s");
  EXPECT_EQ(a.block_count, 7u);
  EXPECT_EQ(v.channel_index, 1);

  // The same as feeding the channel's processor the blocks of the plan directly.
  auto probe = recorder::probe_wav_file(run.path);
  auto p = new_asa_spectrum_processor(256, 1024.0, 1, 1, 1, prepare_asa_band(0, 0, 0, 0, 0));
  for (std::uint64_t k = 0; k < 7; ++k) {
    // Follows the plan's rule that no block starts later than 1024 - 256 = 768, which k = 6
    // reaches exactly.
    auto block = recorder::read_wav_block(run.path, *probe, std::min<std::uint64_t>(k * 128, 768), 256,
                                          std::vector<std::uint16_t>{1}, false);
    ASSERT_TRUE(add_asa_spectrum_block(*p, block->channels[0].samples).ok());
  }
  auto direct = finish_asa_spectra(std::move(p).value());
  // Exact equality, with no tolerance: the pipeline must feed the same samples in the same order
  // as this loop.
  EXPECT_EQ(direct->peak_hold, v.peak_hold);
  EXPECT_EQ(direct->power_average, v.power_average);
}

TEST(AsaPipeline, StageCommandBodies) {
  Session run(small());
  // Tracks keep one point per block, timed at the block centres.
  auto tracks = run_asa_peak_tracking(run.request(), PeakDetectorSettings{}, PeakTrackerSettings{});
  ASSERT_TRUE(tracks.ok()) << tracks.error();
  ASSERT_FALSE((*tracks)[0].tracks.empty());
  const std::vector<AsaTrackPoint>& points = (*tracks)[0].tracks[0].points;
  ASSERT_EQ(points.size(), 7u);
  // The last block starts at frame 768 and its centre lies 128 frames further: 896 / 1024 = 0.875
  // s.
  EXPECT_EQ(points[6].time_seconds, (768 + 128.0) / 1024);
  auto detections = run_asa_peak_detection(run.request(), PeakDetectorSettings{});
  ASSERT_TRUE(detections.ok());
  EXPECT_EQ((*detections)[0].candidates.size(), (*tracks)[0].tracks.size());
  auto groups = run_asa_grouping(run.request(), {}, {}, {}, {});
  ASSERT_TRUE(groups.ok()) << groups.error();
  EXPECT_FALSE((*groups)[1].groups.empty());

  // Where bad settings are noticed: before opening, or only after the first pass.
  AsaRequest missing = run.request();
  missing.file_path += ".missing";
  const char* kOpen = "Cannot open WAV file: No such file or directory (os error 2)";
  const PeakTrackerSettings bad_tracker{33, 0.15, 2.0};
  const PeakDetectorSettings bad_detector{61, 0.01, 24, 2, 2};
  const SignificanceSettings bad_significance{2, 0, 0, 0, 0};
  GroupingSettings bad_grouping;
  bad_grouping.minimum_sideband_pairs = 9;
  // Pairing bad settings with a missing file shows which check runs first. The tracking command
  // rejects its own tracker settings before opening; the significance command, given the same
  // settings, reports the missing file and only complains about them once the recording can be
  // read.
  EXPECT_EQ(run_asa_peak_tracking(missing, {}, bad_tracker).error(), "Invalid ASA tracking settings");
  EXPECT_EQ(run_asa_significance(missing, {}, bad_tracker, {}).error(), kOpen);
  EXPECT_EQ(run_asa_significance(run.request(), {}, bad_tracker, {}).error(), "Invalid ASA tracking settings");
  EXPECT_EQ(run_asa_peak_detection(missing, bad_detector).error(), kOpen);
  EXPECT_EQ(run_asa_grouping(run.request(), bad_detector, {}, {}, {}).error(), "Invalid ASA peak detector settings");
  // Significance and grouping commands check the settings of their own stage before opening,
  // unlike the detector and tracker settings passed along with them.
  EXPECT_EQ(run_asa_significance(missing, {}, {}, bad_significance).error(), "Invalid ASA significance settings");
  EXPECT_EQ(run_asa_grouping(missing, {}, {}, {}, bad_grouping).error(), "Invalid ASA spectral-grouping settings");
}

}  // namespace
}  // namespace korvane::asa
