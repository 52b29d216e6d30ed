/*
 * Checks the block statistics of vibration recordings, from the arithmetic on one block to whole
 * tables, their JSON text and their progress messages. The table tests write a WAV file into a
 * temporary directory, run a reader on it and compare rows, error text or messages. Job holds what
 * the A/V/D readers need: a cancel flag, a throttle on an artificial clock and a send function
 * that delivers to a TestPage. The clock moves by a fixed step per reading, so the messages do not
 * depend on the speed of the machine. A hook on the page can cancel a run or change its file at a
 * chosen message.
 */
#include "recorder/block_statistics.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"
#include "fixtures/wav_writer.h"
#include "recorder/signal_integration.h"
#include "recorder/tacho_processing.h"
#include "recorder/wav_probe.h"
#include "recorder/wav_reader.h"

namespace korvane::recorder {
namespace {

using testing::Recording;

// A receiver of progress messages that records them, and can fail its sends or run a hook on each.
class TestPage {
 public:
  // A closed page refuses a message before recording it. Otherwise the message is stored first and
  // the hook gets a count that includes it, so 3 means the third message. The hook runs with the
  // mutex held and before the sender goes on; it must not call send() itself, which would lock the
  // same non-recursive mutex again.
  Result<void> send(std::string json) {
    std::lock_guard l(m_);
    if (closed) return fail("page gone");
    messages.push_back(std::move(json));
    if (on_message) on_message(messages.size());
    return {};
  }
  std::mutex m_;
  bool closed = false;
  std::vector<std::string> messages;
  std::function<void(std::size_t)> on_message;
};

// A clock that moves `step` forward on every reading.
MonotonicClock stepping_clock(std::chrono::milliseconds step) {
  // The time is shared, so copies of the returned function advance one common clock. The step is
  // added before the value is returned: 80 ms gives 80, 160, 240, and a step of 0 gives a clock
  // that stands still.
  auto now = std::make_shared<MonotonicTime>();
  return [now, step] { return *now += step; };
}

// page is declared before context because members are initialised in that order and the send
// function copies the pointer. That copy keeps the page alive for as long as the function exists.
// The default step of 0 means a frozen clock.
struct Job {
  std::shared_ptr<TestPage> page = std::make_shared<TestPage>();
  StatisticsProgressContext context;
  explicit Job(std::chrono::milliseconds step = std::chrono::milliseconds(0))
      : context{make_cancel_flag(), ProgressThrottle::started_now(stepping_clock(step)),
                [p = page](std::string json) { return p->send(std::move(json)); }} {}
};

// The name is fixed, so a test that needs two recordings at once in one directory must write them
// under names of its own.
std::string write(const testing::TempDir& dir, const Recording& r) { return dir.write("s.wav", r.bytes()); }
// The same with these measure modes and filter settings.
std::string write(const testing::TempDir& dir, Recording r, std::uint16_t modes, std::uint16_t high_pass,
                  std::uint16_t low_pass) {
  // r is a copy, so the caller's recording keeps its settings. Its koh chunk is used without a
  // check and must be present.
  r.koh->measure_modes = modes;
  r.koh->high_pass_hz = high_pass;
  r.koh->low_pass_hz = low_pass;
  return write(dir, r);
}

Recording recording(std::size_t frames, std::uint16_t modes = 0x0000, std::size_t channels = 1) {
  Recording r;
  // Silence will do for tests that look at block starts, errors or messages and not at signal
  // values.
  r.channels.assign(channels, std::vector<float>(frames, 0.0f));
  r.koh->measure_modes = modes;
  return r;
}

TEST(BlockStatistics, SignalStatistics) {
  // 100 Hz at 25600 Hz is 256 samples per period and 100 full periods, so the mean is zero and the
  // rms comes to the amplitude over sqrt(2). The kurtosis of 1.5 is that of a sine without 3
  // subtracted.
  const auto s = testing::sine(25600, 25600.0, 100.0, 2.0);
  const SignalStatistics st = compute_signal_statistics(s);
  EXPECT_NEAR(*st.rms, 2.0 / std::numbers::sqrt2, 1e-6);
  EXPECT_NEAR(*st.peak, 2.0, 1e-6);
  EXPECT_NEAR(*st.crest_factor, std::numbers::sqrt2, 1e-6);
  EXPECT_NEAR(*st.kurtosis, 1.5, 1e-6);

  // Silence has an rms and a peak of 0, but a crest factor would be 0 / 0 and a kurtosis would
  // divide by a zero variance, so both stay empty.
  const SignalStatistics zeros = compute_signal_statistics(std::vector<float>(10, 0.0f));
  EXPECT_EQ(zeros, (SignalStatistics{0.0, 0.0, std::nullopt, std::nullopt}));
  // A constant: an rms and a crest factor, but no variance.
  const SignalStatistics dc = compute_signal_statistics(std::vector<double>(4, -2.0));
  EXPECT_EQ(dc, (SignalStatistics{2.0, 2.0, 1.0, std::nullopt}));
  // No samples, or one that is not finite, leave the whole result empty; the valid 1.0 beside the
  // NaN does not produce a partial one.
  EXPECT_EQ(compute_signal_statistics(std::vector<float>{}), SignalStatistics{});
  EXPECT_EQ(compute_signal_statistics(std::vector<float>{1.0f, std::numeric_limits<float>::quiet_NaN()}),
            SignalStatistics{});
  EXPECT_EQ(compute_signal_statistics(std::vector<double>{1.0, -std::numeric_limits<double>::infinity()}),
            SignalStatistics{});
}

TEST(BlockStatistics, AverageBlockRpm) {
  const std::vector<RpmInterval> iv = {{0.0, 1.0, 600.0}, {1.0, 2.0, 1200.0}, {3.0, 3.49, 900.0}};
  std::size_t cursor = 0;
  // The mean is weighted by time: 0.5 s at 600 rpm and 0.5 s at 1200 rpm give 900. The cursor is
  // passed on from call to call and skips intervals that have ended, so the blocks must come in
  // the order of their starts.
  auto [r1, c1] = average_block_rpm(iv, cursor, 0.5, 1.5);
  EXPECT_DOUBLE_EQ(*r1, 900.0);
  EXPECT_DOUBLE_EQ(c1, 1.0);
  auto [r2, c2] = average_block_rpm(iv, cursor, 1.5, 2.5);  // half covered: enough
  // Interval 0 ended at 1.0, before this block begins at 1.5, so the cursor has moved past it. The
  // mean is taken over the covered 0.5 s alone: 1200, not 600 as if the gap counted as standstill.
  EXPECT_EQ(cursor, 1u);
  EXPECT_DOUBLE_EQ(*r2, 1200.0);
  EXPECT_DOUBLE_EQ(c2, 0.5);
  auto [r3, c3] = average_block_rpm(iv, cursor, 3.0, 4.0);  // 0.49 covered: no rpm
  // Coverage is still reported when it is too low for an rpm, so the two results have to be read
  // separately.
  EXPECT_FALSE(r3);
  EXPECT_NEAR(c3, 0.49, 1e-12);
  EXPECT_EQ(cursor, 2u);
  auto [r4, c4] = average_block_rpm(iv, cursor, 5.0, 6.0);
  EXPECT_FALSE(r4);
  EXPECT_EQ(c4, 0.0);
  // Past the last interval the cursor equals the size of the list, one beyond the last valid
  // index.
  EXPECT_EQ(cursor, 3u);
}

TEST(BlockStatistics, RequestChecks) {
  testing::TempDir dir;
  const std::string path = write(dir, recording(4096));
  Recording generic = recording(10);
  // Without its koh chunk the file is an ordinary WAV, which the reader refuses even though the
  // block, step and pulse values are in order.
  generic.koh.reset();
  const std::string generic_path = dir.write("g.wav", generic.bytes());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::string path;
    std::uint64_t b, s;
    std::uint32_t ppr;
    double floor;
    std::string message;
  };
  const std::string bad = "Invalid block size, step or pulses per revolution";
  // The negative floor comes with a path at which no file was written, so the cutoff has to be
  // checked before the file is opened.
  const Case cases[] = {
      {"NaN floor", path, 4096, 4096, 1, nan, "Invalid integration cutoff"},
      {"infinite floor", path, 4096, 4096, 1, std::numeric_limits<double>::infinity(), "Invalid integration cutoff"},
      {"negative floor", dir.file("none.wav"), 4096, 4096, 1, -1.0, "Invalid integration cutoff"},
      {"generic", generic_path, 4, 4, 1, 0.0, "Not an AVV-711 vibration WAV"},
      {"zero block", path, 0, 1, 1, 0.0, bad},
      {"block above 2^20", path, 1048577, 1, 1, 0.0, bad},
      {"recording shorter than a block", path, 4097, 1, 1, 0.0, bad},
      {"zero step", path, 4096, 0, 1, 0.0, bad},
      {"step above the block", path, 2048, 2049, 1, 0.0, bad},
      {"zero pulses per revolution", path, 4096, 4096, 0, 0.0, bad},
  };
  for (const auto& c : cases) {
    Job job;
    auto r = read_avd_block_statistics(c.path, c.b, c.s, c.ppr, c.floor, job.context);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.message) << c.name;
    // A refused request must not send even the first message with 0 blocks completed.
    EXPECT_TRUE(job.page->messages.empty()) << c.name;
  }
  // The raw variant has no integration floor to check.
  EXPECT_EQ(read_block_statistics(path, 4096, 4097, 1).error(), bad);

  // Too many blocks, and too many block samples.
  const std::string many = dir.file("many.wav");
  const std::string too_many =
      "Too many blocks/sample operations for one table; increase step or reduce recording length";
  auto zeros = [](std::uint64_t, std::size_t n, float* out) { std::fill(out, out + n, 0.0f); };
  // Block and step of 1 make 100001 blocks of one sample, so here the number of blocks is what is
  // too high.
  ASSERT_TRUE(testing::write_streamed_recording(many, 1, false, 25600, {}, 100001, zeros));
  EXPECT_EQ(read_block_statistics(many, 1, 1, 1).error(), too_many);
  // Starts 0 to 477 make 478 blocks. Times 1048576 samples, that is 501219328 sample operations,
  // refused although the blocks are few.
  ASSERT_TRUE(testing::write_streamed_recording(many, 1, false, 25600, {}, 1048576 + 477, zeros));
  EXPECT_EQ(read_block_statistics(many, 1048576, 1, 1).error(), too_many);
}

TEST(BlockStatistics, BlockStartsAndCoverage) {
  testing::TempDir dir;
  struct Case {
    std::uint64_t frames, b, s;
    std::vector<std::uint64_t> starts;
  };
  // Starts advance by the step while a full block fits. If frames remain, one more block is set
  // flush with the end: for 10000 frames the start 6144 would run to 10240, so the last start is
  // 10000 - 4096 = 5904. With 8193 frames a single leftover frame adds the start 4097; with 8192
  // nothing is left and no block is added.
  const Case cases[] = {
      {10000, 4096, 2048, {0, 2048, 4096, 5904}},
      {4096, 4096, 4096, {0}},
      {8192, 4096, 4096, {0, 4096}},
      {8193, 4096, 4096, {0, 4096, 4097}},
  };
  for (const auto& c : cases) {
    const std::string path = write(dir, recording(c.frames));
    auto t = read_block_statistics(path, c.b, c.s, 1);
    ASSERT_TRUE(t.ok()) << t.error();
    std::vector<std::uint64_t> starts;
    for (const auto& row : t->rows) {
      starts.push_back(row.start_frame);
      // The time is that of the middle of the block: for start 5904 and 4096 frames, 7952 / 25600
      // = 0.310625 s.
      EXPECT_DOUBLE_EQ(row.time_seconds, (double(row.start_frame) + double(c.b) / 2.0) / 25600.0);
      EXPECT_FALSE(row.rpm);
      EXPECT_EQ(row.rpm_coverage, 0.0);
      EXPECT_TRUE(row.a.empty() && row.v.empty() && row.d.empty());
    }
    EXPECT_EQ(starts, c.starts) << c.frames;
  }
}

TEST(BlockStatistics, AvdOfEachChannelMode) {
  // Channel 0: acceleration with an offset; 1: velocity; 2: envelope; 3: acceleration with a NaN.
  const std::size_t n = 2560;
  // 2560 samples last 0.1 s, so spectral lines lie 10 Hz apart and 100 Hz falls exactly on one of
  // them. With ten full periods there is no leakage to blur the converted values.
  const double fs = 25600.0, f0 = 100.0, amp = 2.0;
  Recording r;
  r.channels = {testing::sine(n, fs, f0, amp, 5.0), testing::sine(n, fs, f0, amp), testing::sine(n, fs, f0, amp),
                testing::sine(n, fs, f0, amp)};
  r.channels[3][7] = std::numeric_limits<float>::quiet_NaN();
  testing::TempDir dir;
  // The mode word has four bits per channel, the lowest for channel 0: 0x0310 gives 0, 1, 3 and 0,
  // in line with the labels expected below. The tone lies well inside the filter range of 1 to
  // 10000 Hz.
  const std::string path = write(dir, r, 0x0310, 1, 10000);
  Job job;
  // A floor of -0.0 counts as zero and is accepted, although a negative floor is refused.
  auto t = read_avd_block_statistics(path, n, n, 1, -0.0, job.context);
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(t->channel_labels,
            (std::vector<std::string>{"acceleration_m_s2", "velocity_mm_s", "envelope", "acceleration_m_s2"}));
  ASSERT_EQ(t->rows.size(), 1u);
  const auto& row = t->rows[0];
  // Integrating a sine divides its amplitude by w, about 628.3, and differentiating multiplies by
  // it. An acceleration of 2 m/s2 thus becomes 3.18 mm/s and 5.07 micrometres, with the factors
  // 1000 and 1e6 for the units.
  const double w = 2.0 * std::numbers::pi * f0;
  // Acceleration as recorded, offset and all; velocity and displacement mean-free.
  EXPECT_EQ(row.a[0], row.channels[0]);
  // The offset of 5 counts towards the rms: sqrt(25 + 2) is about 5.196. Integrated, a constant
  // would grow into a ramp, which is why the mean must not reach velocity and displacement.
  EXPECT_NEAR(*row.a[0].rms, std::sqrt(25.0 + amp * amp / 2.0), 1e-5);
  EXPECT_NEAR(*row.v[0].rms, 1000.0 * amp / w / std::numbers::sqrt2, 1e-4);
  EXPECT_NEAR(*row.d[0].rms, 1e6 * amp / (w * w) / std::numbers::sqrt2, 1e-3);
  EXPECT_NEAR(*row.v[0].kurtosis, 1.5, 1e-6);
  // A velocity channel: differentiated to acceleration, integrated to displacement.
  EXPECT_EQ(row.v[1], row.channels[1]);
  // 2 mm/s times w, divided by 1000 to get metres, is an acceleration amplitude of about 1.257
  // m/s2.
  EXPECT_NEAR(*row.a[1].rms, amp * w / 1000.0 / std::numbers::sqrt2, 1e-6);
  EXPECT_NEAR(*row.d[1].rms, 1000.0 * amp / w / std::numbers::sqrt2, 1e-4);
  // Envelope: real raw values, nothing converted; the NaN channel: nothing anywhere.
  EXPECT_TRUE(row.channels[2].rms);
  for (const auto* list : {&row.a, &row.v, &row.d}) {
    EXPECT_EQ((*list)[2], SignalStatistics{});
    EXPECT_EQ((*list)[3], SignalStatistics{});
  }
  EXPECT_EQ(row.channels[3], SignalStatistics{});

  // The JSON keys and the empty lists of the raw variant.
  auto raw = read_block_statistics(path, n, n, 1);
  ASSERT_TRUE(raw.ok());
  // One channel with short round values keeps the expected text readable. The four labels stay, so
  // the writer takes the number of channels in a row from the row itself. The time is 1280 / 25600
  // = 0.05 s, and an absent value is written as null.
  raw->rows[0].channels.resize(1);
  raw->rows[0].channels[0] = SignalStatistics{1.5, 2.0, std::nullopt, 3.0};
  EXPECT_EQ(
      block_statistics_table_json(*raw),
      "{\"blockFrames\":2560,\"stepFrames\":2560,\"sampleRateHz\":25600,\"hasTacho\":false,"
      "\"channelLabels\":[\"acceleration_m_s2\",\"velocity_mm_s\",\"envelope\",\"acceleration_m_s2\"],"
      "\"rows\":[{\"startFrame\":0,\"timeSeconds\":0.05,\"rpm\":null,\"rpmCoverage\":0,"
      "\"channels\":[{\"rms\":1.5,\"peak\":2,\"crestFactor\":null,\"kurtosis\":3}],\"a\":[],\"v\":[],\"d\":[]}]}");
}

TEST(BlockStatistics, RowsAsComputedBlockByBlock) {
  // 61 blocks, several windows of blocks computed side by side. Channels: acceleration with an
  // offset, velocity, displacement, and acceleration with an infinity in block 40 only.
  const std::size_t b = 256, frames = b * 61;
  Recording r;
  for (int c = 0; c < 4; ++c) {
    std::vector<float> x = testing::sine(frames, 25600.0, 300.0 + 170.0 * c, 1.0 + c, c == 0 ? 3.0 : 0.0);
    // Adds 0 to 0.4 to every third sample in a fixed pattern. Without it the blocks of channel 0
    // would be practically alike, as 300 Hz has exactly 3 periods in 256 frames, and rows in the
    // wrong order would go unnoticed there.
    for (std::size_t i = 0; i < frames; i += 3) x[i] += static_cast<float>((i * 7919 + c) % 101) * 0.004f;
    r.channels.push_back(std::move(x));
  }
  // Sample 9 of block 40 is frame 40 * 256 + 9 = 10249. The blocks do not overlap, so no other
  // block contains it.
  r.channels[3][40 * b + 9] = std::numeric_limits<float>::infinity();
  testing::TempDir dir;
  // Four bits per channel again: 0x0210 gives the codes 0, 1, 2 and 0. The 20 and 9000 Hz return
  // below as the limits of the conversion.
  const std::string path = write(dir, r, 0x0210, 20, 9000);
  Job job;
  auto t = read_avd_block_statistics(path, b, b, 1, 0.0, job.context);
  ASSERT_TRUE(t.ok()) << t.error();
  ASSERT_EQ(t->rows.size(), 61u);

  auto probe = probe_wav_file(path);
  // The plan is made once for the block length and reused. load_block_spectrum stores the spectrum
  // of one block in it, and the conversions that follow read that spectrum, so loading has to come
  // first.
  QuantityConversionPlan plan = plan_quantity_conversion(b);
  for (std::size_t j = 0; j < 61; ++j) {
    const BlockStatisticsRow& row = t->rows[j];
    EXPECT_EQ(row.start_frame, j * b);
    auto block = read_wav_block(path, *probe, j * b, b, std::nullopt, false);
    for (std::size_t c = 0; c < 4; ++c) {
      const std::vector<float>& x = block->channels[c].samples;
      const SignalStatistics raw = compute_signal_statistics(x);
      ASSERT_EQ(row.channels[c], raw) << j << " " << c;
      const auto code = static_cast<VibrationQuantity>(block->channels[c].measure_mode_code);
      const bool finite = !(c == 3 && j == 40);
      // A block with an infinity is not loaded, so the plan still holds the spectrum of the
      // channel before. The expected value below therefore avoids a conversion in that case.
      if (finite) load_block_spectrum(plan, x);
      // The lists stand in the order of the quantity codes, so k selects the list and, cast, the
      // target quantity.
      const std::vector<SignalStatistics>* lists[3] = {&row.a, &row.v, &row.d};
      for (int k = 0; k < 3; ++k) {
        const auto to = static_cast<VibrationQuantity>(k);
        // The order of the choices matters: the channel's own quantity is the raw result whether
        // finite or not, and a conversion is reached only with a spectrum just loaded. The
        // comparison is exact, so the reader may not differ even by rounding.
        const SignalStatistics expected =
            to == code ? raw
            : !finite  ? SignalStatistics{}
                       : compute_signal_statistics(convert_block_quantity(plan, 25600.0, code, to, 20.0, 9000.0));
        ASSERT_EQ((*lists[k])[c], expected) << j << " " << c << " " << k;
      }
    }
  }
  EXPECT_EQ(t->rows[40].a[3], SignalStatistics{});

  // The text written while the blocks are computed: the table's own, with the same progress.
  Job text_job;
  // Both jobs run on a frozen clock, so the two message lists can be compared one to one.
  auto text = read_avd_block_statistics_json(path, b, b, 1, 0.0, text_job.context);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, block_statistics_table_json(*t));
  EXPECT_EQ(text_job.page->messages, job.page->messages);
}

TEST(BlockStatistics, RpmFromTheTachometer) {
  // 1200 rpm at one pulse per revolution: a pulse every 1280 frames, from frame 2 on; a gap of
  // pulses after 1.5 s leaves the last block uncovered.
  const std::size_t frames = 25600 * 2;
  std::vector<double> pos = testing::regular_positions(25600 * 3 / 2, 2.0, 1280.0);
  Recording r = recording(frames);
  r.tacho = testing::tacho_pulses(frames, pos);
  testing::TempDir dir;
  const std::string path = write(dir, r);
  auto t = read_block_statistics(path, 12800, 12800, 1);
  ASSERT_TRUE(t.ok()) << t.error();
  // Blocks last 0.5 s. The first pulse is at frame 2, which leaves the start of block 0 without an
  // rpm and its coverage just under 1. Block 3 begins at 1.5 s, where the pulses have stopped.
  ASSERT_EQ(t->rows.size(), 4u);
  EXPECT_TRUE(t->has_tacho);
  EXPECT_NEAR(*t->rows[1].rpm, 1200.0, 1e-3);
  EXPECT_NEAR(t->rows[1].rpm_coverage, 1.0, 1e-9);
  EXPECT_NEAR(*t->rows[0].rpm, 1200.0, 1e-3);
  EXPECT_LT(t->rows[0].rpm_coverage, 1.0);
  EXPECT_FALSE(t->rows[3].rpm);
  // Two pulses per revolution halve it.
  auto half = read_block_statistics(path, 12800, 12800, 2);
  EXPECT_NEAR(*half->rows[1].rpm, 600.0, 1e-3);
  // The A/V/D table's text as written while its blocks are computed, RPM and its gap included.
  Job job, text_job;
  // A step of half a block gives seven overlapping blocks, from start 0 to start 38400, so
  // neighbouring blocks share tachometer intervals.
  auto avd = read_avd_block_statistics(path, 12800, 6400, 1, 0.0, job.context);
  auto text = read_avd_block_statistics_json(path, 12800, 6400, 1, 0.0, text_job.context);
  ASSERT_TRUE(avd.ok() && text.ok());
  EXPECT_EQ(*text, block_statistics_table_json(*avd));
}

TEST(BlockStatistics, TachometerFailureBeforeAnyBlock) {
  // Every tachometer sample a pulse, one more than the candidate limit: the RPM fails, and the
  // blocks computed meanwhile are never reported. An envelope channel is not converted.
  testing::TempDir dir;
  const std::string path = dir.file("pulses.wav");
  const std::uint64_t frames = kMaxTachoCandidates + 1;
  testing::KohChunk koh;
  koh.measure_modes = 0x3;
  ASSERT_TRUE(testing::write_streamed_recording(path, 1, true, 25600, koh, frames,
                                                [](std::uint64_t, std::size_t n, float* out) {
                                                  // Frames are interleaved, vibration first and
                                                  // tachometer second, so out receives 2 * n values. i
                                                  // counts within one call and not from the start of
                                                  // the recording.
                                                  for (std::size_t i = 0; i < n; ++i) {
                                                    out[2 * i] = static_cast<float>(i % 7);
                                                    out[2 * i + 1] = 0.8f;
                                                  }
                                                }));
  Job job;
  EXPECT_EQ(read_avd_block_statistics(path, 65536, 65536, 1, 0.0, job.context).error(),
            "Too many tacho candidates; check tachometer signal");
  // A normal run sends the message with 0 completed twice before its first block. Here there is
  // just one, so the tachometer error ends the run between the two.
  EXPECT_EQ(job.page->messages, std::vector<std::string>{"{\"completed\":0,\"total\":77}"});
}

TEST(BlockStatistics, ProgressJson) {
  EXPECT_EQ(statistics_progress_json(12, 480), "{\"completed\":12,\"total\":480}");
}

TEST(BlockStatistics, ProgressSequences) {
  testing::TempDir dir;
  const std::string one = dir.write("one.wav", recording(256).bytes());
  const std::string five = dir.write("five.wav", recording(1280).bytes());
  struct Case {
    const char* name;
    const std::string* path;
    std::chrono::milliseconds step;
    std::vector<std::string> messages;
  };
  auto msg = [](int c, int t) {
    return "{\"completed\":" + std::to_string(c) + ",\"total\":" + std::to_string(t) + "}";
  };
  // The first two messages and the final one go out even when the clock stands still; those
  // between them depend on the time since the last message. A step of 80 ms is enough to let each
  // of them through.
  const Case cases[] = {
      {"a single block", &one, std::chrono::milliseconds(0), {msg(0, 1), msg(0, 1), msg(1, 1)}},
      {"a frozen clock drops the middle", &five, std::chrono::milliseconds(0), {msg(0, 5), msg(0, 5), msg(5, 5)}},
      {"80 ms between readings",
       &five,
       std::chrono::milliseconds(80),
       {msg(0, 5), msg(0, 5), msg(1, 5), msg(2, 5), msg(3, 5), msg(4, 5), msg(5, 5)}},
  };
  for (const auto& c : cases) {
    Job job(c.step);
    auto t = read_avd_block_statistics(*c.path, 256, 256, 1, 0.0, job.context);
    ASSERT_TRUE(t.ok()) << c.name << ": " << t.error();
    EXPECT_EQ(job.page->messages, c.messages) << c.name;
  }
  // A clock that advances 50 ms per reading: every other middle message goes out.
  Job half(std::chrono::milliseconds(50));
  ASSERT_TRUE(read_avd_block_statistics(five, 256, 256, 1, 0.0, half.context).ok());
  EXPECT_EQ(half.page->messages, (std::vector<std::string>{msg(0, 5), msg(0, 5), msg(2, 5), msg(4, 5), msg(5, 5)}));
}

// The blocks are read ahead of their progress points, but a recording rewritten in place with the
// same size during the progress point of block 1 still ends the run before that block: no table
// of rows from two files.
TEST(BlockStatistics, RecordingChangedDuringTheRun) {
  testing::TempDir dir;
  Recording before = recording(1280);
  const std::string path = dir.write("s.wav", before.bytes());
  // A copy with other samples but the same layout, so the file size cannot give the change away.
  Recording after = before;
  after.channels[0].assign(1280, 0.25f);
  // 100 ms per reading is more than the throttle asks for, so no message is dropped and the hook
  // can count on the third being 1 of 5.
  Job job(std::chrono::milliseconds(100));
  bool rewritten = false;
  job.page->on_message = [&](std::size_t count) {
    if (count == 3) rewritten = testing::rewrite_file_in_place(path, after.bytes());  // 1 of 5
  };
  EXPECT_EQ(read_avd_block_statistics(path, 256, 256, 1, 0.0, job.context).error(),
            "WAV changed during statistics analysis; reopen the recording");
  EXPECT_TRUE(rewritten);
  // The third message set off the rewrite and is the last one: the run stops without reporting a
  // second block.
  EXPECT_EQ(job.page->messages.size(), 3u);
}

TEST(BlockStatistics, CancellationAndSendFailures) {
  testing::TempDir dir;
  const std::string path = dir.write("s.wav", recording(1280).bytes());
  // A flag set before the start, and one set while the third message is delivered.
  for (std::size_t at : {std::size_t{0}, std::size_t{3}}) {
    Job job(std::chrono::milliseconds(100));
    if (at == 0) job.context.cancel->store(true);
    job.page->on_message = [&](std::size_t count) {
      if (count == at) job.context.cancel->store(true);
    };
    auto r = read_avd_block_statistics(path, 256, 256, 1, 0.0, job.context);
    EXPECT_EQ(r.error(), "Statistics cancelled");
    EXPECT_EQ(job.page->messages.size(), at);
  }
  // Cancelled during the last block: no table.
  Job last(std::chrono::milliseconds(100));
  last.page->on_message = [&](std::size_t count) {
    if (count == 6) last.context.cancel->store(true);  // 4 of 5 was sent
  };
  EXPECT_EQ(read_avd_block_statistics(path, 256, 256, 1, 0.0, last.context).error(), "Statistics cancelled");

  // The page refuses the first message, and its own error text comes back unchanged as the error
  // of the whole run.
  Job gone;
  gone.page->closed = true;
  EXPECT_EQ(read_avd_block_statistics(path, 256, 256, 1, 0.0, gone.context).error(), "page gone");
}

}  // namespace
}  // namespace korvane::recorder
