/*
 * Checks the JSON of ASA progress messages and which of them a relay passes on to the page. The
 * relay sends stage messages and the first and last block counts at once, thins out the counts in
 * between by time, and keeps the 100 % message until send_held_asa_final. A ManualClock stands in
 * for real time, so the number of messages is exact.
 */
#include "commands/progress_messages.h"

#include <gtest/gtest.h>

#include "fixtures/invoke.h"
#include "fixtures/manual_clock.h"

namespace korvane::commands {
namespace {

using namespace std::chrono_literals;

using testing::ManualClock;

TEST(ProgressMessages, JsonForms) {
  EXPECT_EQ(
      asa_progress_json({"j\"1", AsaStage::PeakTracking, 42, AsaBlockProgress{3, 9}}),
      "{\"jobId\":\"j\\\"1\",\"stage\":\"peakTracking\",\"percent\":42,\"blocks\":{\"completed\":3,\"total\":9}}");
  EXPECT_EQ(asa_progress_json({"x", AsaStage::Presentation, 100, std::nullopt}),
            "{\"jobId\":\"x\",\"stage\":\"presentation\",\"percent\":100,\"blocks\":null}");
}

TEST(ProgressMessages, AsaRelay) {
  auto page = std::make_shared<testing::RecordingPage>();
  ManualClock clock;
  AsaProgressRelay relay({page, 7}, "job", clock.source());
  auto block = [](std::uint64_t c) { return AsaBlockProgress{c, 1000}; };
  ASSERT_TRUE(send_asa_progress(relay, AsaStage::Spectra, 0, std::nullopt).ok());  // stage message
  ASSERT_TRUE(send_asa_progress(relay, AsaStage::Spectra, 1, block(0)).ok());
  for (std::uint64_t c = 1; c < 1000; ++c) {
    // One block per millisecond makes the block number equal to the time since the 0 of 1000
    // message: block 79 is dropped, block 80 goes out.
    clock.advance(1ms);
    ASSERT_TRUE(send_asa_progress(relay, AsaStage::Spectra, 5, block(c)).ok());
  }
  // The clock still stands at 999 ms, only 39 ms after block 960, yet this message is sent because
  // all blocks are complete.
  ASSERT_TRUE(send_asa_progress(relay, AsaStage::Spectra, 50, block(1000)).ok());
  // Holding a message back counts as success.
  ASSERT_TRUE(send_asa_progress(relay, AsaStage::Presentation, 100, std::nullopt).ok());
  const auto sent = page->messages();
  // Stage, 0 of 1000, one message every 80 ms in between (80, 160, …, 960), 1000 of 1000.
  ASSERT_EQ(sent.size(), 2u + 12u + 1u);
  EXPECT_EQ(sent[2].second,
            "{\"jobId\":\"job\",\"stage\":\"spectra\",\"percent\":5,\"blocks\":{\"completed\":80,\"total\":1000}}");
  EXPECT_EQ(sent.back().second,
            "{\"jobId\":\"job\",\"stage\":\"spectra\",\"percent\":50,\"blocks\":{\"completed\":1000,\"total\":1000}}");
  // The 100 % message waits for the end of the job.
  ASSERT_TRUE(relay.held_final);
  ASSERT_TRUE(send_held_asa_final(relay).ok());
  EXPECT_EQ(page->messages().back().second,
            "{\"jobId\":\"job\",\"stage\":\"presentation\",\"percent\":100,\"blocks\":null}");
  EXPECT_FALSE(relay.held_final);

  page->close();
  // A message without blocks is not thinned out, so it meets the closed channel directly.
  EXPECT_EQ(send_asa_progress(relay, AsaStage::Scoring, 90, std::nullopt).error(),
            "ASA progress channel: the page's channel 7 is closed");
}

}  // namespace
}  // namespace korvane::commands
