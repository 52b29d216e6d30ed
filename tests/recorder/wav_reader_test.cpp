/*
 * Checks the reader that takes a range of frames out of a probed AVV-711 file and returns the
 * chosen channels, tachometer pulses and times. Probing comes first: Fixture writes a recording,
 * probes it and keeps the result, which is then handed to the reader with a request. Sample values
 * are made from channel and frame, so a misplaced sample shows. Later tests read through a file
 * that is already open, whose size and time must still match those noted at opening, and compare
 * reused blocks and reads in parts with one fresh read.
 */
#include "recorder/wav_reader.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"
#include "fixtures/wav_writer.h"

namespace korvane::recorder {
namespace {

using testing::Recording;
using Selection = std::optional<std::vector<std::uint16_t>>;

// Three data channels whose sample at frame f of channel c is 100 c + f, and a tachometer.
Recording three_channels(std::size_t frames, std::vector<float> tacho = {}) {
  Recording r;
  r.channels.resize(3);
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t f = 0; f < frames; ++f) r.channels[c].push_back(static_cast<float>(100 * c + f));
  // Fills the tachometer up with zeros to one value a frame, so a caller may pass just the
  // beginning.
  tacho.resize(frames, 0.0f);
  r.tacho = tacho;
  // Gives channels 0, 1 and 2 the mode codes 0, 1 and 2, so a test can tell whose metadata it got.
  r.koh->measure_modes = 0x0210;
  return r;
}

// Tests alter copies of probe, or the file at path, to make the two disagree. The directory is a
// member so that it lasts as long as path is in use.
struct Fixture {
  testing::TempDir dir;
  std::string path;
  WavProbe probe;
  explicit Fixture(const Recording& r) {
    path = dir.write("rec.wav", r.bytes());
    auto p = probe_wav_file(path);
    // The ASSERT_ macros cannot be used in a constructor.
    EXPECT_TRUE(p.ok()) << p.error();
    probe = *p;
  }
};

TEST(WavReader, RequestChecks) {
  Fixture fx(three_channels(1000));
  WavProbe generic = fx.probe;
  generic.classification = WavClassification::GenericWav;
  WavProbe no_meta = fx.probe;
  no_meta.vibration.reset();
  WavProbe bad_rate = fx.probe;
  bad_rate.vibration->sample_rate_hz = 0.0;
  WavProbe bad_layout = fx.probe;
  // Four float32 channels need 16 bytes a frame; 12 would fit three.
  bad_layout.block_align = 12;
  WavProbe short_chunk = fx.probe;
  // Takes away one frame of data while sample_frames stays at 1000. Frame 999 passes the range
  // check, but its bytes start at 15984, where the shortened chunk ends, so the byte check has to
  // catch it.
  short_chunk.data_size_bytes -= 16;
  struct Case {
    const char* name;
    const WavProbe* probe;
    std::uint64_t start, count;
    Selection selection;
    bool tacho;
    std::string message;
  };
  // huge + 10 wraps round to 4, which would look like a range inside the recording, so the
  // overflow must be found before the end is compared.
  const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max() - 5;
  // The index range 0..3 includes the tachometer, so 4 is the first bad index. An empty selection
  // differs from none: std::nullopt stands for the data channels, while an empty list without the
  // tachometer selects nothing and is refused.
  const Case cases[] = {
      {"generic", &generic, 0, 1, std::nullopt, false, "Only confirmed AVV-711 vibration WAV files can be read"},
      {"no metadata", &no_meta, 0, 1, std::nullopt, false, "Missing AVV-711 vibration metadata"},
      {"zero frames", &fx.probe, 0, 0, std::nullopt, false, "frame_count must be between 1 and 1048576"},
      {"2^20 + 1 frames", &fx.probe, 0, 1048577, std::nullopt, false, "frame_count must be between 1 and 1048576"},
      {"overflow", &fx.probe, huge, 10, std::nullopt, false, "Sample-frame range overflow"},
      {"past the end", &fx.probe, 990, 11, std::nullopt, false,
       "Requested frames [990, 1001) exceed available 1000 frames"},
      {"bad rate", &bad_rate, 0, 1, std::nullopt, false, "Invalid sample rate in vibration metadata"},
      {"bad layout", &bad_layout, 0, 1, std::nullopt, false, "Inconsistent AVV-711 channel/format metadata"},
      {"out of range", &fx.probe, 0, 1, std::vector<std::uint16_t>{4}, false, "Channel index 4 is out of range (0..3)"},
      {"repeated", &fx.probe, 0, 1, std::vector<std::uint16_t>{1, 1}, false, "Repeated channel index: 1"},
      {"nothing", &fx.probe, 0, 1, std::vector<std::uint16_t>{}, false, "No data or tachometer channels selected"},
      {"beyond the data chunk", &short_chunk, 999, 1, std::nullopt, false, "Block exceeds WAV data chunk"},
  };
  for (const auto& c : cases) {
    auto r = read_wav_block(fx.path, *c.probe, c.start, c.count, c.selection, c.tacho);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.message) << c.name;
  }
  // The checks run before the file is touched.
  auto missing = read_wav_block(fx.dir.file("gone.wav"), fx.probe, 0, 0, std::nullopt, false);
  EXPECT_EQ(missing.error(), "frame_count must be between 1 and 1048576");
}

TEST(WavReader, SelectionOrderRangesAndChunks) {
  // 40,000 frames cross two 16,384-frame chunk boundaries.
  Fixture fx(three_channels(40000));
  // The range ends exactly at frame 40000, the last end allowed. The channels are asked for out of
  // file order, and the result must follow the request.
  auto r = read_wav_block(fx.path, fx.probe, 100, 39900, std::vector<std::uint16_t>{2, 0}, false);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->channels.size(), 2u);
  EXPECT_EQ(r->channels[0].channel_index, 2);
  EXPECT_EQ(r->channels[0].measure_mode_code, 2);
  EXPECT_EQ(r->channels[0].measure_mode_label, "displacement_um");
  EXPECT_EQ(r->channels[1].channel_index, 0);
  // The first and last samples and the pair on either side of the first chunk boundary, where a
  // slip in an offset would show.
  for (std::size_t i : {std::size_t{0}, std::size_t{16383}, std::size_t{16384}, std::size_t{39899}}) {
    EXPECT_EQ(r->channels[0].samples[i], static_cast<float>(200 + 100 + i));
    EXPECT_EQ(r->channels[1].samples[i], static_cast<float>(100 + i));
  }
  EXPECT_FALSE(r->tacho);
  EXPECT_DOUBLE_EQ(r->start_time_seconds, 100.0 / 25600.0);
  // The end is exclusive: this is the time of frame 40000, one past the last frame read.
  EXPECT_DOUBLE_EQ(r->end_time_seconds, 40000.0 / 25600.0);

  // Every sample in place, also in a range whose length is no multiple of four frames.
  auto odd = read_wav_block(fx.path, fx.probe, 3, 16390, std::vector<std::uint16_t>{1, 0, 2}, false);
  ASSERT_TRUE(odd.ok()) << odd.error();
  // The range is one full chunk of 16,384 frames and six more. ASSERT_EQ stops at the first wrong
  // sample instead of reporting thousands.
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t i = 0; i < 16390; ++i)
      ASSERT_EQ(odd->channels[c].samples[i], static_cast<float>(100 * odd->channels[c].channel_index + 3 + i)) << i;

  // No selection: every data channel; an empty selection with the tachometer: the tachometer only.
  auto all = read_wav_block(fx.path, fx.probe, 39999, 1, std::nullopt, false);
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->channels.size(), 3u);
  EXPECT_EQ(all->channels[1].measure_mode_label, "velocity_mm_s");
  auto tacho_only = read_wav_block(fx.path, fx.probe, 0, 5, std::vector<std::uint16_t>{}, true);
  ASSERT_TRUE(tacho_only.ok()) << tacho_only.error();
  EXPECT_TRUE(tacho_only->channels.empty());
  ASSERT_TRUE(tacho_only->tacho);
  EXPECT_EQ(tacho_only->tacho->channel_index, 3);
}

// A frame is a pulse when its tachometer value is finite and above 0.5. Its position is index +
// (value - 0.8) × 10, so the value moves it forwards or backwards. The rpm is 60 × rate divided by
// the distance from the previous pulse, and is left out when that distance is not positive.
TEST(WavReader, TachoPulseRule) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> t(200, 0.0f);
  t[0] = 0.8f;
  t[1] = 0.8f;  // one frame later: rpm 60 × rate
  t[100] = 0.2f;
  t[101] = 0.9f;
  t[102] = 0.2f;
  t[120] = 1.0f;  // position 122
  t[121] = 0.6f;  // position 119: not after the previous one
  t[130] = 0.8f;  // measured from 119
  // None of these three is a pulse: 0.5 is not above the threshold, infinity is above it but not
  // finite, and NaN fails the comparison.
  t[140] = 0.5f;
  t[141] = inf;
  t[142] = nan;
  Fixture fx(three_channels(200, t));
  auto r = read_wav_block(fx.path, fx.probe, 0, 200, std::vector<std::uint16_t>{0}, true);
  ASSERT_TRUE(r.ok()) << r.error();
  const auto& pulses = r->tacho->pulses;
  // The pulses are at frames 0, 1, 101, 120, 121 and 130.
  ASSERT_EQ(pulses.size(), 6u);
  const double fs = 25600.0;
  EXPECT_NEAR(pulses[0].sample_position, 0.00000012, 1e-7);
  EXPECT_FALSE(pulses[0].rpm_from_previous);
  // Both pulses have the same shift, so it cancels: one frame apart at 25600 Hz is 1,536,000 rpm.
  EXPECT_EQ(pulses[1].sample_position - pulses[0].sample_position, 1.0);
  EXPECT_EQ(pulses[1].rpm_from_previous, 60.0 * fs);
  EXPECT_EQ(pulses[2].frame_index, 101u);
  EXPECT_NEAR(pulses[2].sample_position, 101.9999998, 1e-6);
  // 0.9f is slightly less than 0.9, so the position stays just under 102.
  EXPECT_LT(pulses[2].sample_position, 102.0);
  EXPECT_EQ(pulses[2].raw_value, 0.9f);
  EXPECT_DOUBLE_EQ(pulses[2].time_seconds, pulses[2].sample_position / fs);
  EXPECT_NEAR(pulses[3].sample_position, 122.0, 1e-5);
  EXPECT_NEAR(pulses[4].sample_position, 119.0, 1e-5);
  // 121 + (0.6 - 0.8) × 10 = 119 lies before 122, so there is no rpm, yet this pulse still becomes
  // the previous one.
  EXPECT_FALSE(pulses[4].rpm_from_previous);
  ASSERT_TRUE(pulses[5].rpm_from_previous);
  // 130 - 119 = 11 frames, about 139,636 rpm; measured from 122 it would be 192,000.
  EXPECT_NEAR(*pulses[5].rpm_from_previous, 60.0 * fs / (pulses[5].sample_position - pulses[4].sample_position), 1e-9);

  // A second read restarts the previous pulse.
  auto later = read_wav_block(fx.path, fx.probe, 1, 10, std::vector<std::uint16_t>{}, true);
  ASSERT_TRUE(later.ok());
  ASSERT_EQ(later->tacho->pulses.size(), 1u);
  // The pulse at frame 0 lies outside this read, so there is nothing to measure from. frame_index
  // still counts from the start of the recording, not of the block.
  EXPECT_FALSE(later->tacho->pulses[0].rpm_from_previous);
  EXPECT_EQ(later->tacho->pulses[0].frame_index, 1u);
}

TEST(WavReader, FileChangedSinceProbe) {
  for (int delta : {+1, -1}) {
    // The resize spoils the file, so each turn makes its own. The ten frames asked for are there
    // in both cases; a size other than the probed one is enough to refuse.
    Fixture fx(three_channels(100));
    // The cast makes -1 wrap, and the unsigned sum comes out one byte smaller.
    std::filesystem::resize_file(fx.path, fx.probe.file_size_bytes + static_cast<std::uint64_t>(delta));
    auto r = read_wav_block(fx.path, fx.probe, 0, 10, std::nullopt, false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "File size changed since WAV probing, or data is truncated; probe again");
  }
}

// An opened file keeps the size and modification time it had at opening, and a read compares them
// with the present ones. That catches a rewrite of equal size, which a check of the size alone
// cannot see.
TEST(WavReader, OpenedFileIdentity) {
  Fixture fx(three_channels(100));
  auto opened = OpenedWavFile::open(fx.path);
  ASSERT_TRUE(opened.ok()) << opened.error();
  ASSERT_TRUE(read_wav_block(*opened, fx.probe, 0, 10, std::nullopt, false).ok());

  // Same size, a new modification time.
  struct timeval times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimes(fx.path.c_str(), times), 0);
  auto touched = read_wav_block(*opened, fx.probe, 0, 10, std::nullopt, false);
  EXPECT_EQ(touched.error(), "WAV changed during ASA analysis; reopen the recording");

  // Opening again takes the present size and time as the new reference.
  auto reopened = OpenedWavFile::open(fx.path);
  ASSERT_TRUE(reopened.ok());
  std::filesystem::resize_file(fx.path, fx.probe.file_size_bytes + 1);
  auto grown = read_wav_block(*reopened, fx.probe, 0, 10, std::nullopt, false);
  EXPECT_EQ(grown.error(), "WAV changed during ASA analysis; reopen the recording");

  // Without a time stamp only the size counts; with one, a nanosecond apart is another time.
  OpenedWavFile no_time{ReadFile{}, 10, std::nullopt};
  EXPECT_TRUE(check_wav_identity(no_time, 12345, 10).ok());
  EXPECT_FALSE(check_wav_identity(no_time, 12345, 11).ok());
  // Times are compared as whole nanoseconds. A double could not tell these two apart, since its
  // steps are 256 wide at this size.
  const OpenedWavFile stamped{ReadFile{}, 10, 1700000000123456789, "changed"};
  EXPECT_TRUE(check_wav_identity(stamped, 1700000000123456789, 10).ok());
  EXPECT_EQ(check_wav_identity(stamped, 1700000000123456790, 10).error(), "changed");

  // Rewritten in place with the same size: the job that holds the file gives its own message.
  auto held = open_wav_recording(fx.path, "changed");
  ASSERT_TRUE(held.ok()) << held.error();
  ASSERT_TRUE(testing::rewrite_file_in_place(fx.path, three_channels(100).bytes()));
  EXPECT_EQ(read_wav_block(held->file, held->probe, 0, 10, std::nullopt, false).error(), "changed");
}

// A block read into one record again and again holds exactly what a fresh read gives, whatever
// the previous read left in it.
TEST(WavReader, ReadIntoAReusedBlock) {
  std::vector<float> t(300, 0.0f);
  t[7] = 0.9f;
  t[150] = 0.85f;
  Fixture fx(three_channels(300, t));
  auto opened = OpenedWavFile::open(fx.path);
  ASSERT_TRUE(opened.ok()) << opened.error();
  struct Read {
    std::uint64_t start, count;
    Selection selection;
    bool tacho;
  };
  // The ranges shrink, grow and shrink again, while channels and tachometer come and go, so
  // samples, pulses or a channel left over from the row before would show in the text.
  const Read reads[] = {
      {0, 200, std::nullopt, true},
      {5, 10, std::vector<std::uint16_t>{2}, false},
      {100, 200, std::vector<std::uint16_t>{1, 0}, true},
      {0, 3, std::vector<std::uint16_t>{}, true},
  };
  WavBlock block;
  for (const Read& r : reads) {
    ASSERT_TRUE(read_wav_block_into(*opened, fx.probe, r.start, r.count, r.selection, r.tacho, block).ok());
    auto fresh = read_wav_block(fx.path, fx.probe, r.start, r.count, r.selection, r.tacho);
    ASSERT_TRUE(fresh.ok()) << fresh.error();
    EXPECT_EQ(wav_block_json(block), wav_block_json(*fresh)) << r.start << "+" << r.count;
  }
}

// A range of every data channel read in parts, in any order, through a room of a few frames or
// one of the reader's own, holds what one read of it gives; a range beyond the recording is
// refused, and so is a changed recording before the parts are read.
TEST(WavReader, ChannelsReadInParts) {
  Fixture fx(three_channels(40000));
  auto opened = OpenedWavFile::open(fx.path);
  ASSERT_TRUE(opened.ok()) << opened.error();
  const std::uint64_t start = 123, count = 39000;
  auto whole = read_wav_block(fx.path, fx.probe, start, count, std::nullopt, false);
  ASSERT_TRUE(whole.ok()) << whole.error();
  ASSERT_TRUE(check_wav_channels_read(*opened, fx.probe, start, count).ok());
  const std::size_t channels = whole->channels.size();
  std::vector<std::vector<float>> samples(channels, std::vector<float>(count));
  // Room for three 16-byte frames and one byte over, so its size is not a whole number of frames.
  std::vector<std::uint8_t> room(3 * fx.probe.block_align + 1);
  const std::uint64_t cuts[] = {0, 1, 20000, 38997, count};
  // Goes from the last part to the first, so no part can rely on the one before it. Odd parts use
  // the small room: the last has just 3 frames, but the one of 19,999 has to pass through it many
  // times. Even parts hand over an empty span, and the reader uses a buffer of its own.
  for (std::size_t k = 4; k-- > 0;) {
    std::vector<float*> outs;
    // The pointers already include the part's offset, so the reader writes from the start of what
    // it is given.
    for (auto& s : samples) outs.push_back(s.data() + cuts[k]);
    const std::span<std::uint8_t> staging = k % 2 ? std::span<std::uint8_t>(room) : std::span<std::uint8_t>();
    ASSERT_TRUE(read_wav_channels_into(*opened, fx.probe, start + cuts[k], cuts[k + 1] - cuts[k], outs, staging).ok())
        << k;
  }
  for (std::size_t c = 0; c < channels; ++c) EXPECT_EQ(samples[c], whole->channels[c].samples) << c;
  std::vector<float*> outs;
  for (auto& s : samples) outs.push_back(s.data());
  // Asks for the last frame and one beyond it.
  EXPECT_FALSE(read_wav_channels_into(*opened, fx.probe, fx.probe.sample_frames - 1, 2, outs, {}).ok());
  EXPECT_FALSE(check_wav_channels_read(*opened, fx.probe, fx.probe.sample_frames - 1, 2).ok());
  std::filesystem::resize_file(fx.path, std::filesystem::file_size(fx.path) + 4);
  EXPECT_EQ(check_wav_channels_read(*opened, fx.probe, start, count).error(), kAsaWavChanged);
}

TEST(WavReader, JsonForm) {
  std::vector<float> t = {0.0f, 0.9f};
  Recording r = three_channels(2, t);
  // JSON has no NaN, so this sample must be written as null.
  r.channels[0][1] = std::numeric_limits<float>::quiet_NaN();
  // Must appear as 0.1, not with the longer digits of its value as a double.
  r.channels[1][0] = 0.1f;
  Fixture fx(r);
  auto b = read_wav_block(fx.path, fx.probe, 0, 2, std::vector<std::uint16_t>{0, 1}, true);
  ASSERT_TRUE(b.ok()) << b.error();
  // Repeats the pulse rule in double: 0.9f puts the pulse just under 2, a value with no short
  // decimal form. JsonWriter makes the expected text, so no digits need to be typed in.
  const double pos = (static_cast<double>(0.9f) - 0.8) * 10.0 + 1.0;
  JsonWriter w;
  w.value(pos);
  const std::string pos_text = w.str();
  JsonWriter t_text;
  t_text.value(pos / 25600.0);
  EXPECT_EQ(wav_block_json(*b),
            "{\"startFrame\":0,\"frameCount\":2,\"sampleRateHz\":25600,\"startTimeSeconds\":0,"
            "\"endTimeSeconds\":7.8125e-05,\"channels\":[{\"channelIndex\":0,\"measureModeCode\":0,"
            "\"measureModeLabel\":\"acceleration_m_s2\",\"samples\":[0,null]},{\"channelIndex\":1,"
            "\"measureModeCode\":1,\"measureModeLabel\":\"velocity_mm_s\",\"samples\":[0.1,101]}],"
            "\"tacho\":{\"channelIndex\":3,\"samples\":[0,0.9],\"pulses\":[{\"frameIndex\":1,\"samplePosition\":" +
                pos_text + ",\"timeSeconds\":" + t_text.str() + ",\"rawValue\":0.9,\"rpmFromPrevious\":null}]}}");
}

}  // namespace
}  // namespace korvane::recorder
