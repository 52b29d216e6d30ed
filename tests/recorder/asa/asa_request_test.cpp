/*
 * Checks how an ASA request becomes a plan: the number and position of its blocks, the target
 * quantity, and the frequency band left by the recording's filters. Block planning and band
 * resolution are tested on their own first, then together through plan_asa_analysis. No audio is
 * read; the probe is filled in by hand. Several cases hold more than one fault, to fix which check
 * answers first.
 */
#include "recorder/asa/asa_request.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace korvane::asa {
namespace {

constexpr const char* kBadBlock = "Invalid ASA FFT block size or overlap";
constexpr const char* kTooLarge = "ASA recording too large for one analysis; use larger FFT step";
constexpr const char* kBadTarget = "ASA target must be A, V or D";

TEST(AsaRequest, BlockPlansAndLimits) {
  struct Case {
    std::uint64_t frames, block, step, channels;
    const char* target;
    const char* error;  // nullptr: valid
    std::uint64_t count;
  };
  // The count is one block plus the remaining frames divided by the step, rounded up: 10000 frames
  // with block and step 4096 leave 5904, which needs 2 more, so 3. Blocks may have 4 to 1048576
  // frames and need not be a power of two; the step runs from 1 to the block size.
  const Case cases[] = {
      {10000, 4096, 4096, 1, "A", nullptr, 3},
      {4096, 4096, 1, 4, "V", nullptr, 1},
      {4, 4, 1, 1, "D", nullptr, 1},
      {1048576, 1048576, 1, 1, "A", nullptr, 1},
      {100, 3, 1, 1, "A", kBadBlock, 0},
      {2000000, 1048577, 1, 1, "A", kBadBlock, 0},
      {100, 10, 0, 1, "A", kBadBlock, 0},
      {100, 10, 11, 1, "A", kBadBlock, 0},
      {100, 101, 1, 1, "A", kBadBlock, 0},
      // The block limits come before the target.
      {100, 3, 1, 1, "x", kBadBlock, 0},
      {100, 10, 1, 1, "a", kBadTarget, 0},
      {100, 10, 1, 1, "AV", kBadTarget, 0},
      {100, 10, 1, 1, "", kBadTarget, 0},
      // 100000 blocks pass, 100001 fail.
      {100003, 4, 1, 1, "A", nullptr, 100000},
      {100004, 4, 1, 1, "A", kTooLarge, 0},
      // 10000 × 50000 × 1 = 500000000 samples pass; a second channel or one more block fails.
      {59999, 10000, 1, 1, "A", nullptr, 50000},
      {59999, 10000, 1, 2, "A", kTooLarge, 0},
      {60000, 10000, 1, 1, "A", kTooLarge, 0},
  };
  for (const Case& c : cases) {
    auto r = plan_asa_request(c.block, c.step, c.frames, c.target, c.channels);
    if (c.error) {
      // error() is read only when the plan failed; an unexpected success shows up as an empty
      // string against the expected text.
      EXPECT_EQ(r.ok() ? "" : r.error(), std::string(c.error)) << c.frames << "/" << c.block << "/" << c.step;
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error() << " " << c.frames << "/" << c.block << "/" << c.step;
    EXPECT_EQ(r->plan.block_count, c.count) << c.frames << "/" << c.block << "/" << c.step;
  }
}

TEST(AsaRequest, LastBlockEndsAtTheRecordingsEnd) {
  auto r = plan_asa_request(4096, 4096, 10000, "A", 1);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->plan.block_start(0), 0u);
  EXPECT_EQ(r->plan.block_start(1), 4096u);
  // A regular step would put this block at 8192 and run past the end. It is pulled back to 10000 -
  // 4096 = 5904 and shares 2288 frames with block 1.
  EXPECT_EQ(r->plan.block_start(2), 5904u);
  EXPECT_EQ(r->target, 0);
  // Recording and block are equally long, so the step of 3 plays no part.
  EXPECT_EQ(plan_asa_request(8, 3, 8, "D", 1)->target, 2);
}

TEST(AsaRequest, SourceQuantities) {
  const std::uint8_t codes[] = {0, 2, 3};
  // The second argument picks the channel's code. An unsupported code and an index past the list
  // are separate errors.
  EXPECT_EQ(*asa_source_quantity(codes, 1), 2);
  EXPECT_EQ(asa_source_quantity(codes, 2).error(), "Unsupported source quantity");
  EXPECT_EQ(asa_source_quantity(codes, 3).error(), "Missing source quantity");
}

TEST(AsaRequest, BandResolution) {
  // A NaN low-pass is an error when no upper edge is requested, because it is then the only limit.
  // Next to a requested 100 Hz it is ignored and 100 remains.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    // Zero for high or low_pass means no limit. The upper edge is the smallest limit present,
    // capped at half the sample rate: 5000 against a 2000 Hz low-pass gives 2000, and 20000 alone
    // gives 12800.
    double low, high, floor;     // request
    double low_pass, high_pass;  // recording
    std::uint8_t source, target;
    const char* error;
    double band_low, band_high;
    // Set only where the target code is above the source code, which means integrating. It is the
    // largest of request, high-pass and bin width: 2 and 10 give 10, while 1 and 0 give 6.25. The
    // lower band edge is raised to it if it lies below.
    std::optional<double> resolved_floor;
  };
  // N 4096 at 25600 Hz: df = 6.25 Hz.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, 0, nullptr, 6.25, 12800, std::nullopt},
      {0, 0, 0, 2000, 0, 0, 0, nullptr, 6.25, 2000, std::nullopt},
      {0, 5000, 0, 2000, 0, 0, 0, nullptr, 6.25, 2000, std::nullopt},
      {0, 20000, 0, 0, 0, 0, 0, nullptr, 6.25, 12800, std::nullopt},
      {100, 0, 0, 0, 0, 0, 0, nullptr, 100, 12800, std::nullopt},
      // The high-pass raises only the integration floor.
      {0, 0, 2, 0, 10, 0, 1, nullptr, 10, 12800, 10.0},
      {0, 0, 2, 0, 10, 1, 0, nullptr, 6.25, 12800, std::nullopt},
      {20, 0, 2, 0, 10, 0, 2, nullptr, 20, 12800, 10.0},
      {0, 0, 1, 0, 0, 0, 1, nullptr, 6.25, 12800, 6.25},
      // A negative floor request counts only through the larger high-pass.
      {0, 0, -5, 0, 0, 0, 1, nullptr, 6.25, 12800, 6.25},
      {-0.0, 0, 0, 0, -0.0, 0, 0, nullptr, 6.25, 12800, std::nullopt},
      {-1, 0, 0, 0, 0, 0, 0, "Invalid ASA block size, Fs, frequency band or integration cutoff", 0, 0, {}},
      {0, 0, -5, 0, -1, 0, 1, "Invalid ASA block size, Fs, frequency band or integration cutoff", 0, 0, {}},
      {nan, 0, 0, 0, 0, 0, 0, "Invalid ASA block size, Fs, frequency band or integration cutoff", 0, 0, {}},
      {0, 0, 0, nan, 0, 0, 0, "Invalid ASA block size, Fs, frequency band or integration cutoff", 0, 0, {}},
      // NaN operands are ignored by max and min.
      {0, 100, nan, nan, 0, 0, 1, nullptr, 6.25, 100, 6.25},
      {13000, 0, 0, 0, 0, 0, 0, "ASA frequency band is empty", 0, 0, {}},
      {12800, 0, 0, 0, 0, 0, 0, nullptr, 12800, 12800, std::nullopt},
  };
  for (const Case& c : cases) {
    // Request and filters are combined first, without block size or rate; resolving then brings in
    // the bin width and the channel's source quantity.
    const AsaBandRequest band = prepare_asa_band(c.low, c.high, c.floor, c.low_pass, c.high_pass);
    auto r = resolve_asa_band(4096, 25600.0, c.source, c.target, band);
    if (c.error) {
      EXPECT_EQ(r.ok() ? "" : r.error(), std::string(c.error)) << c.low << " " << c.high << " " << c.floor;
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error() << " " << c.low << " " << c.high << " " << c.floor;
    // Exact comparison works because 25600 / 4096 = 6.25 has no rounding error in binary.
    EXPECT_EQ(r->band_low_hz, c.band_low) << c.low << " " << c.high << " " << c.floor;
    EXPECT_EQ(r->band_high_hz, c.band_high) << c.low << " " << c.high << " " << c.floor;
    EXPECT_EQ(r->integration_floor_hz, c.resolved_floor) << c.low << " " << c.high << " " << c.floor;
  }
  const AsaBandRequest ok_band = prepare_asa_band(0, 0, 0, 0, 0);
  EXPECT_FALSE(resolve_asa_band(4096, 0.0, 0, 0, ok_band).ok());
  EXPECT_FALSE(resolve_asa_band(3, 25600.0, 0, 0, ok_band).ok());
}

// The plan of an analysis: the recording's kind and metadata checked before the request, then the
// block plan of its frames and channels and the band within its filters.
TEST(AsaRequest, AnalysisPlanOfARecording) {
  recorder::WavProbe probe;
  probe.classification = recorder::WavClassification::Avv711Vibration;
  probe.sample_frames = 10000;
  const AsaRequest request{"m.wav", 4096, 4096, "V", 0.0, 5000.0, 1.0};
  // The request is valid here, so the refusal comes from the probe alone.
  EXPECT_EQ(plan_asa_analysis(probe, request).error(), "Missing vibration metadata");
  probe.vibration = recorder::VibrationMetadata{};
  probe.vibration->data_channels = 2;
  probe.vibration->low_pass_hz = 2000.0;
  probe.vibration->high_pass_hz = 10.0;
  auto plan = plan_asa_analysis(probe, request);
  ASSERT_TRUE(plan.ok()) << plan.error();
  EXPECT_EQ(plan->blocks.block_count, 3u);
  EXPECT_EQ(plan->blocks.block_start(2), 5904u);
  EXPECT_EQ(plan->target, 1);
  EXPECT_EQ(plan->band.upper_edge_hz, 2000.0);
  // The larger of the requested 1 Hz and the 10 Hz high-pass. It stays a candidate because the
  // plan does not yet know whether a channel needs integration.
  EXPECT_EQ(plan->band.floor_candidate_hz, 10.0);
  EXPECT_EQ(plan_asa_analysis(probe, AsaRequest{"m.wav", 4096, 4096, "x", 0, 0, 0}).error(), kBadTarget);
  probe.classification = recorder::WavClassification::GenericWav;
  // Block size and target are wrong as well, but the kind of recording is reported first.
  EXPECT_EQ(plan_asa_analysis(probe, AsaRequest{"m.wav", 3, 1, "x", 0, 0, 0}).error(), "Not AVV-711 vibration WAV");
}

}  // namespace
}  // namespace korvane::asa
