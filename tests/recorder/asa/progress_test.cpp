/*
 * Checks how progress updates reach a callback and how a cancel flag cuts them off. A recording
 * context copies the updates it receives into a vector, which the tests then compare with fixed
 * percentages. The cancel test drives one context through a flag that its own callback sets, so
 * its steps depend on their order.
 */
#include "recorder/asa/progress.h"

#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace korvane::asa {
namespace {

// A by-value copy of one update, so it can be checked after the callback has returned. `blocks`
// stays empty for an update without block counts.
struct Recorded {
  AsaStage stage;
  int percent;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> blocks;
  bool operator==(const Recorded&) const = default;
};

// The callback holds a reference to `out`, so the vector must outlive the returned context and its
// copies.
AsaProgressContext recording_context(std::vector<Recorded>& out) {
  AsaProgressContext ctx;
  ctx.callback = [&out](const AsaProgressUpdate& u) -> Result<void> {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> b;
    if (u.blocks) b = std::make_pair(u.blocks->completed, u.blocks->total);
    out.push_back({u.stage, u.percent, b});
    return {};
  };
  return ctx;
}

TEST(AsaProgress, StageTexts) {
  const char* stages[] = {"spectra",       "peakDetection",  "peakTracking", "significance", "grouping",
                          "consolidation", "prioritization", "scoring",      "presentation"};
  // The cast ties each text to the enumerator's numeric value, so reordering the stages fails
  // here.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(asa_stage_text(static_cast<AsaStage>(i)), stages[i]);
}

TEST(AsaProgress, BlockPercentsOfBothPasses) {
  std::vector<Recorded> seen;
  const AsaProgressContext ctx = recording_context(seen);
  for (AsaStage stage : {AsaStage::Spectra, AsaStage::PeakTracking})
    for (std::uint64_t k = 0; k <= 3; ++k) ASSERT_TRUE(report_asa_block_progress(ctx, stage, k, 3).ok());
  // Spectra runs from 0 to 35 and PeakTracking from 40 to 75, with fractions cut off: one block of
  // three gives 35 / 3 = 11.67, reported as 11, and 40 + 11.67 becomes 51.
  const int expected[] = {0, 11, 23, 35, 40, 51, 63, 75};
  ASSERT_EQ(seen.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(seen[i].percent, expected[i]) << i;
    EXPECT_EQ(seen[i].blocks, std::make_pair(std::uint64_t{i % 4}, std::uint64_t{3}));
  }
  EXPECT_THROW((void)report_asa_block_progress(ctx, AsaStage::Grouping, 0, 3), std::logic_error);
}

TEST(AsaProgress, CancelFlagIsReadAroundTheCallback) {
  std::atomic<bool> flag{false};
  int calls = 0;
  AsaProgressContext ctx;
  ctx.cancel = &flag;
  const AsaProgressUpdate update{std::nullopt, AsaStage::Scoring, 94};

  // A cancel that arrives while the callback runs is noticed although the callback succeeded.
  ctx.callback = [&](const AsaProgressUpdate&) -> Result<void> {
    ++calls;
    flag = true;
    return {};
  };
  EXPECT_EQ(emit_asa_progress(ctx, update).error(), "ASA analysis cancelled");
  EXPECT_EQ(calls, 1);
  // Once set, the callback is not called any more.
  EXPECT_EQ(emit_asa_progress(ctx, update).error(), "ASA analysis cancelled");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(check_asa_cancelled(ctx).error(), "ASA analysis cancelled");
  EXPECT_EQ(check_asa_cancel_flag(&flag).error(), "ASA analysis cancelled");

  // A callback error comes back unchanged.
  std::atomic<bool> clear{false};
  // The first flag is still set and would stop the update before the callback, so a fresh one is
  // needed to see the callback's own error.
  ctx.cancel = &clear;
  ctx.callback = [](const AsaProgressUpdate&) -> Result<void> { return fail("ASA progress channel: gone"); };
  EXPECT_EQ(emit_asa_progress(ctx, update).error(), "ASA progress channel: gone");

  // An empty context reports nothing and is never cancelled.
  EXPECT_TRUE(emit_asa_progress(AsaProgressContext{}, update).ok());
  EXPECT_TRUE(check_asa_cancel_flag(nullptr).ok());
}

}  // namespace
}  // namespace korvane::asa
