/*
 * Checks the raw REC reader by building files from blocks and setup fields, parsing them and
 * comparing channels, metadata, warnings and errors. Blocks are grouped by type and descriptor and
 * sorted by their order value; a time signal joins its blocks, while an APS spectrum shows only
 * its first frame. Setup fields supply names, units, rates and window factors, and the tests pin
 * what happens when these are absent or unusable. The last test reads from disk and compares the
 * result with the in-memory parse.
 */
#include "readers/ci/rec_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "fixtures/ci_fixtures.h"
#include "fixtures/temp_dir.h"
#include "readers/ci/ci_parameters.h"
#include "readers/ci/ci_waveform.h"
#include "readers/display_decimation.h"

namespace korvane::readers::ci {
namespace {

using testing::RecBlockData;
using testing::RecDescriptor;
using testing::RecFile;

// Expected when no block header is found at all; kNoneMatched is for files whose headers were
// found but gave no channel.
const char* const kNoBlocks =
    "No supported simple REC data blocks were found. This REC variant may require ATFX/DAT conversion first.";
const char* const kNoneMatched =
    "REC blocks were found, but none matched the currently supported simple time/APS types.";
const char* const kFallback =
    "Raw REC fallback is active. Simple channel metadata is decoded directly from REC, but ATFX/DAT remains "
    "authoritative for complex signal types and EDM timeline alignment.";

Result<CiMeasurement> parse(const RecFile& rec) { return parse_raw_rec(testing::rec_file_bytes(rec), "/m/run.rec"); }

// With the default step of 0.5, a time signal without a stored rate gets 1 / 0.5 = 2 as its sample
// rate, which later tests rely on.
RecBlockData block(std::uint32_t type, std::int32_t descriptor, std::vector<float> values, double order = 0,
                   double step = 0.5) {
  return RecBlockData{type, descriptor, order, step, std::move(values)};
}

TEST(RecReader, SignalAndSpectrum) {
  RecFile rec;
  rec.time = {{2024, 1, 31, 12, 30, 45}};
  rec.channel_units = {{1, "g"}, {2, " m/s2 "}};
  rec.descriptors = {{0, "Ch1 Time", std::nullopt, std::nullopt, 2048.0f}, {1, " APS(Ch2) ", 0.375f, 0.5f, 4096.0f}};
  // The two type 16 blocks share descriptor 0 and form one channel of three samples. Its spacing
  // comes from the block with order 0, so the step of 99 has no effect, and its rate is the
  // descriptor's 2048, not 1 / 0.25.
  rec.blocks = {block(16, 0, {3, -4}, 0, 0.25), block(9, 1, {4, -3, NAN, 9}, 0, 1.5), block(16, 0, {0}, 1, 99)};
  const auto r = parse(rec);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->fileName, "run.rec");
  EXPECT_EQ(r->format, "rec");
  EXPECT_TRUE(r->readings.empty());
  EXPECT_EQ(r->warnings, std::vector<std::string>{kFallback});
  EXPECT_EQ(r->metadata, (MetadataMap{{"measurementTime", "31.01.2024 12:30:45"},
                                      {"measurementTimeRaw", "20240131123045"},
                                      {"readMode", "direct REC reverse-engineered parser"},
                                      {"recFile", "run.rec"},
                                      {"recHeaderSize", "208"},
                                      {"sourceFormat", "Crystal Instruments REC (raw fallback)"},
                                      {"supportedSignals", "2"}}));
  ASSERT_EQ(r->channels.size(), 2u);
  const CiMeasurementChannel& aps = r->channels[0];  // (9, 1) sorts before (16, 0)
  EXPECT_EQ(aps.id, "rec-9-1");
  EXPECT_EQ(aps.name, "APS(Ch2)");
  EXPECT_EQ(aps.dataType, "spectrum");
  EXPECT_EQ(aps.x, (std::vector<double>{0, 1.5, 3, 4.5}));
  // Amplitudes are square roots of the stored powers; a negative power and a NaN become 0 instead
  // of failing the file.
  EXPECT_EQ(aps.y, (std::vector<double>{2, 0, 0, 3}));
  EXPECT_EQ(aps.xUnit, "Hz");
  EXPECT_EQ(aps.yUnit, "m/s2");
  EXPECT_EQ(aps.amplitudeType, "RMS");
  // 4 * 225 / 256 rounds down to 3, so the 9 is left out and only the 4 adds to the sum. The
  // window factors then scale it: sqrt(4 * 0.5 * 0.5 / 0.375) = sqrt(4 / 1.5), about 1.63.
  EXPECT_DOUBLE_EQ(*aps.storedRms, std::sqrt(4 / 1.5));  // 4 points: 3 analysis lines
  EXPECT_EQ(aps.sampleRate, 4096);
  EXPECT_EQ(aps.description, "Raw Crystal Instruments REC APS / Autopower Spectrum");
  EXPECT_EQ(aps.metadata,
            (MetadataMap{{"_CI_sample rate", "4096"},
                         {"amplitude correction factor", "0.5"},
                         {"analysisLines", "3"},
                         {"analysisLinesRule", "derived: storedPoints * 225 / 256"},
                         {"analysisMaxHz", "4.5"},
                         {"dF", "1.5"},
                         {"energy correction factor", "0.375"},
                         {"overallRmsSource", "calculated from REC Power spectrum using REC window correction factors"},
                         {"recDescriptorId", "1"},
                         {"recTypeCode", "9"},
                         {"storedFormat", "Power (verified for simple REC APS)"},
                         {"storedPointCount", "4"},
                         {"window type", "Hanning"}}));
  const CiMeasurementChannel& t = r->channels[1];
  EXPECT_EQ(t.id, "rec-16-0");
  EXPECT_EQ(t.name, "Ch1 Time");
  EXPECT_EQ(t.x, (std::vector<double>{0, 0.25, 0.5}));
  EXPECT_EQ(t.y, (std::vector<double>{3, -4, 0}));
  EXPECT_EQ(t.yUnit, "g");
  EXPECT_EQ(t.storedRms, std::sqrt(25.0 / 3));
  EXPECT_EQ(t.sampleRate, 2048);
  EXPECT_EQ(t.amplitudeType, "Unknown");
  EXPECT_EQ(t.metadata, (MetadataMap{{"_CI_sample rate", "2048"},
                                     {"dX", "0.25"},
                                     {"displayPointCount", "3"},
                                     {"fullSampleCount", "3"},
                                     {"recBlockCount", "2"},
                                     {"recDescriptorId", "0"},
                                     {"recTypeCode", "16"}}));
}

TEST(RecReader, FileLevelFailures) {
  EXPECT_EQ(parse_raw_rec(std::vector<std::uint8_t>(207, 0), "a.rec").error(), kNoBlocks);
  EXPECT_EQ(parse_raw_rec(std::vector<std::uint8_t>(5000, 0x41), "a.rec").error(), kNoBlocks);
  // Type 20 has a valid header but is not a type the reader turns into a channel, so the error is
  // kNoneMatched and not kNoBlocks.
  RecFile only20;
  only20.blocks = {block(20, 0, {1}), block(20, 1, {1})};
  EXPECT_EQ(parse(only20).error(), kNoneMatched);
  RecFile ragged;
  ragged.blocks = {block(16, 0, {1, 2})};
  // Two extra bytes make the payload 10 bytes long, which is no whole number of 4-byte samples;
  // the block is dropped, not cut short.
  ragged.tail = {1, 2};
  EXPECT_EQ(parse(ragged).error(), kNoneMatched);
  RecFile empty;
  empty.blocks = {block(16, 0, {})};
  EXPECT_EQ(parse(empty).error(), kNoneMatched);
}

TEST(RecReader, HeaderRules) {
  struct Case {
    std::uint32_t type;
    std::int32_t descriptor;
    double order, step;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Each row spoils one field of an otherwise valid header. The step must be finite, above 0 and
  // below 1000000, and the order finite; types 0 and 128 and descriptors -1 and 100000 are
  // refused.
  const Case not_headers[] = {
      {16, 0, 0, 0},  {16, 0, 0, -1}, {16, 0, 0, inf}, {16, 0, 0, NAN}, {16, 0, 0, 1000000}, {16, 100000, 0, 1},
      {16, -1, 0, 1}, {0, 0, 0, 1},   {128, 0, 0, 1},  {16, 0, inf, 1}, {16, 0, NAN, 1},
  };
  for (const Case& c : not_headers) {
    RecFile rec;
    rec.blocks = {block(16, 0, {1, 2})};
    auto bytes = testing::rec_file_bytes(rec);
    // The spoiled header follows a good block. As it is not recognised, it does not end that
    // block, and its 208 bytes are read as 52 further samples, with the 8 zero bytes after it as 2
    // more.
    const auto h = testing::rec_header_bytes(c.type, c.descriptor, c.order, c.step);
    bytes.insert(bytes.end(), h.begin(), h.end());
    bytes.insert(bytes.end(), 8, 0);
    const auto r = parse_raw_rec(bytes, "a.rec");
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->channels.size(), 1u);
    EXPECT_EQ(r->channels[0].metadata.at("fullSampleCount"), "56") << c.type << " " << c.step;  // 2 + 52 + 2
  }
  // Still a header: order of either sign, step just below the limit.
  RecFile rec;
  rec.blocks = {block(16, 0, {1, 2}), block(16, 0, {3}, -5.5, 999999.9)};
  const auto r = parse(rec);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->channels[0].y, (std::vector<double>{3, 1, 2}));
}

TEST(RecReader, BlockOrderAndGroups) {
  RecFile aps;
  // The frame with the lower order is shown, not the one written first: order 2 holds power 4,
  // which gives 2.
  aps.blocks = {block(17, 2, {1}, 5.0), block(17, 2, {4}, 2.0)};
  auto r = parse(aps);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->channels[0].y, std::vector<double>{2});
  EXPECT_EQ(r->channels[0].name, "REC APS signal 2");
  EXPECT_EQ(r->warnings,
            (std::vector<std::string>{
                kFallback,
                "Raw REC APS descriptor 2 contains 2 blocks/frames; only the first frame is exposed in this V1 reader.",
                "Raw REC APS 'unknown APS signal' has no verified window correction factors; Overall RMS "
                "was left for the frontend fallback calculation."}));
  // With equal orders the position in the file decides, so the first block's power of 1 is shown.
  aps.blocks[1].order = 5.0;
  r = parse(aps);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->channels[0].y, std::vector<double>{1});

  RecFile signal;
  // The type 30 block in between neither splits the signal's group nor fails the file; it only
  // adds a warning.
  signal.blocks = {block(16, 3, {3}, 3), block(30, 0, {9}), block(16, 3, {1}, 1), block(16, 3, {2}, 2)};
  r = parse(signal);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->channels.size(), 1u);
  EXPECT_EQ(r->channels[0].y, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(r->channels[0].name, "REC signal 3");
  EXPECT_EQ(r->channels[0].metadata.at("recBlockCount"), "3");
  EXPECT_EQ(r->channels[0].sampleRate, 2);  // 1 / step
  EXPECT_EQ(
      r->warnings,
      (std::vector<std::string>{
          kFallback, "REC type code 30 / descriptor 0 is outside the current simple reader scope and was skipped."}));
}

TEST(RecReader, WindowFactorsAndRates) {
  struct Case {
    std::optional<float> ecf, acf, rate;
    std::optional<double> rms;  // for powers 4, 9, 0 (S = 13 over 2 lines)
    std::optional<std::string> window;
    std::optional<double> sample_rate;
  };
  const double s = 13;
  // Naming a window and scaling the RMS are separate: 0.5 and 0.5 match no named window but still
  // give an RMS, while a factor of 4.5, 0 or NaN prevents both. 1.01 and 0.99 still count as
  // Uniform. The Hanning row expects sqrt(13) * 0.5 / sqrt(0.375), about 2.94. Rates of 0 and 1e7
  // are refused, and the spectrum then has no rate, since it does not fall back to 1 / step as a
  // time signal does.
  const Case cases[] = {
      {0.375f, 0.5f, 0.0f, std::sqrt(s) * 0.5 / std::sqrt(0.375), "Hanning", std::nullopt},
      {1.0f, 1.0f, 1e7f, std::sqrt(s), "Uniform", std::nullopt},
      {1.01f, 0.99f, 9999999.0f, std::sqrt(s) * static_cast<double>(0.99f) / std::sqrt(static_cast<double>(1.01f)),
       "Uniform", 9999999},
      {0.5f, 0.5f, std::nullopt, std::sqrt(s) * 0.5 / std::sqrt(0.5), std::nullopt, std::nullopt},
      {4.5f, 1.0f, 512.0f, std::nullopt, std::nullopt, 512},
      {0.0f, 1.0f, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {1.0f, NAN, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    RecFile rec;
    rec.descriptors = {{4, "APS", c.ecf, c.acf, c.rate}};
    rec.blocks = {block(9, 4, {4, 9, 0})};
    const auto r = parse(rec);
    ASSERT_TRUE(r.ok()) << r.error();
    const CiMeasurementChannel& ch = r->channels[0];
    // The comparison is exact, which is why the expected value for 0.99f and 1.01f widens those
    // same floats to double before computing.
    EXPECT_EQ(ch.storedRms, c.rms) << *c.ecf;
    EXPECT_EQ(ch.sampleRate, c.sample_rate) << *c.ecf;
    EXPECT_EQ(ch.metadata.count("_CI_sample rate"), c.sample_rate ? 1u : 0u);
    const auto w = ch.metadata.find("window type");
    EXPECT_EQ(w == ch.metadata.end() ? std::nullopt : std::optional<std::string>(w->second), c.window);
    EXPECT_EQ(ch.metadata.count("overallRmsSource"), c.rms ? 1u : 0u);
    EXPECT_EQ(r->warnings.size(), c.rms ? 1u : 2u);
  }
}

TEST(RecReader, SetupFieldsAndLimits) {
  // Descriptor 7's record lies beyond the first block header.
  RecFile late;
  // Nothing of that record is used: the name, the rate of 100 and the factors are all lost.
  // Without the name there is no Ch1 to find a unit by, and the time signal's rate falls back to 1
  // / 0.5 = 2.
  late.setup_size = 6000;
  late.descriptors = {{7, "Ch1", 1.0f, 1.0f, 100.0f}};
  late.channel_units = {{1, "g"}};
  late.blocks = {block(9, 7, {1}), block(16, 7, {1})};
  auto r = parse(late);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->channels[0].name, "REC APS signal 7");
  EXPECT_EQ(r->channels[0].yUnit, "");
  EXPECT_EQ(r->channels[1].name, "REC signal 7");
  EXPECT_EQ(r->channels[1].sampleRate, 2);
  EXPECT_NE(r->warnings.back().find("'unknown APS signal'"), std::string::npos);

  // The unit of channel 2 lies at 872; a tab in a name field leaves no name.
  RecFile units;
  units.channel_units = {{2, "mm/s"}};
  units.descriptors = {{0, "Ch2", std::nullopt, std::nullopt, std::nullopt},
                       {1, "Ch2\tx", std::nullopt, std::nullopt, std::nullopt}};
  units.blocks = {block(16, 0, {1}), block(16, 1, {1})};
  auto bytes = testing::rec_file_bytes(units);
  EXPECT_EQ(read_rec_ascii_field(bytes, 6400, 872, 32), "mm/s");
  r = parse_raw_rec(bytes, "a.rec");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->channels[0].yUnit, "mm/s");
  EXPECT_EQ(r->channels[1].name, "REC signal 1");

  const std::vector<std::uint8_t> field = {'A', ' ', 'b', 0, 'z', ' ', ' ', 0x7F, 0};
  // After the bytes come a limit, an offset and a length. Reading stops at the first zero byte, so
  // the z is never reached; spaces inside the text are kept, those at its end trimmed.
  EXPECT_EQ(read_rec_ascii_field(field, 9, 0, 9), "A b");
  EXPECT_EQ(read_rec_ascii_field(field, 2, 0, 9), "A");
  // A field that starts on a zero byte has no text and gives no value, as does one made up of
  // spaces only.
  EXPECT_EQ(read_rec_ascii_field(field, 9, 3, 5), std::nullopt);
  EXPECT_EQ(read_rec_ascii_field(field, 9, 4, 3), "z");
  EXPECT_EQ(read_rec_ascii_field(field, 9, 5, 2), std::nullopt);
  // 0x7F is not a printable character, and one such byte discards the whole field, even though the
  // z before it is readable.
  EXPECT_EQ(read_rec_ascii_field(field, 9, 4, 9), std::nullopt);
  // An offset at the limit, or at the end of the bytes under a larger limit, gives no value.
  EXPECT_EQ(read_rec_ascii_field(field, 4, 4, 2), std::nullopt);
  EXPECT_EQ(read_rec_ascii_field(field, 100, 9, 2), std::nullopt);
}

TEST(RecReader, RecordingTimeAndDisplayReduction) {
  struct Case {
    std::array<std::uint16_t, 6> time;
    std::uint64_t setup;
    const char* raw;  // empty: no time keys
  };
  // Each part of the time is held to a range of its own and not to the calendar, so 30 February
  // passes while month 13, day 0, hour 24 and the year 1989 are refused. A setup of 284 bytes
  // yields no time, but one of 288 does.
  const Case cases[] = {
      {{2023, 2, 30, 23, 59, 59}, 0, "20230230235959"},
      {{1990, 1, 1, 0, 0, 0}, 288, "19900101000000"},
      {{2023, 13, 1, 0, 0, 0}, 0, ""},
      {{2023, 1, 0, 0, 0, 0}, 0, ""},
      {{1989, 1, 1, 0, 0, 0}, 0, ""},
      {{2023, 1, 1, 24, 0, 0}, 0, ""},
      {{2023, 1, 1, 0, 0, 0}, 284, ""},
  };
  for (const Case& c : cases) {
    RecFile rec;
    rec.time = c.time;
    rec.setup_size = c.setup;
    // The loop checks display reduction as well: rows with a valid time carry 50000 samples,
    // enough to be reduced to 10000 points, while the others keep all of their 100.
    rec.blocks = {block(16, 0, std::vector<float>(c.raw[0] ? 50000 : 100, 1.0f))};
    const auto r = parse(rec);
    ASSERT_TRUE(r.ok()) << r.error();
    if (*c.raw) {
      EXPECT_EQ(r->metadata.at("measurementTimeRaw"), c.raw);
      EXPECT_EQ(r->metadata.at("measurementTime").substr(0, 5),
                std::string(c.raw + 6, 2) + "." + std::string(c.raw + 4, 2));
      EXPECT_EQ(r->channels[0].metadata.at("displayReduction"), "min-max envelope, 50000 -> 10000 points");
      EXPECT_EQ(r->channels[0].metadata.at("displayPointCount"), "10000");
    } else {
      EXPECT_EQ(r->metadata.count("measurementTime") + r->metadata.count("measurementTimeRaw"), 0u);
      EXPECT_EQ(r->channels[0].x.size(), 100u);
      EXPECT_EQ(r->channels[0].metadata.count("displayReduction"), 0u);
    }
  }
}

// Read from the file in pieces, a header across a piece's end and blocks longer than a piece: the
// same result as over the whole series at once.
TEST(RecReader, FileReadInPiecesGivesTheWholeSeriesResult) {
  RecFile rec;
  rec.descriptors = {RecDescriptor{0, "Ch1 Accel", 0.375f, 0.5f, 51200.0f}};
  std::mt19937 rng(11);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  const auto values = [&](std::size_t n) {
    std::vector<float> v(n);
    for (float& x : v) x = noise(rng);
    return v;
  };
  // The first header stands at 6400; the second, after 260,467 values, 100 bytes before the 1 MiB
  // mark.
  rec.setup_size = 6400;
  // The second header starts at 6400 + 208 + 4 * 260467 = 1048476 and runs across the mark at
  // 1048576. The spectrum takes 1.2 million bytes and the longest signal block 2.8 million, both
  // more than 1 MiB.
  rec.blocks = {block(16, 0, values(260467), 2), block(9, 0, values(300000), 0), block(16, 0, values(700000), 1),
                block(16, 0, values(5), 3)};
  rec.blocks[0].values[10] = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::uint8_t> bytes = testing::rec_file_bytes(rec);
  testing::TempDir dir;
  const std::string path = dir.write("run.rec", bytes);
  const auto r = read_raw_rec(path);
  ASSERT_TRUE(r.ok()) << r.error();
  // Both sides get the same path, so the file names in the JSON agree and a difference must come
  // from how the data was read.
  EXPECT_EQ(ci_measurement_json(*r), ci_measurement_json(*parse_raw_rec(bytes, path)));
  ASSERT_EQ(r->channels.size(), 2u);
  // Signal blocks in order of their order values: 700000, 260467, 5.
  std::vector<float> all = rec.blocks[2].values;
  all.insert(all.end(), rec.blocks[0].values.begin(), rec.blocks[0].values.end());
  all.insert(all.end(), rec.blocks[3].values.begin(), rec.blocks[3].values.end());
  const CiMeasurementChannel& signal = r->channels[1];
  const DecimatedSeries whole = decimate_min_max_envelope(all, 0.0, 0.5, kCiDisplayPoints);
  EXPECT_EQ(signal.x, whole.x);
  EXPECT_EQ(signal.y, whole.y);
  EXPECT_EQ(signal.storedRms, finite_rms(all));
  EXPECT_EQ(signal.metadata.at("fullSampleCount"), "960472");
  const CiMeasurementChannel& spectrum = r->channels[0];
  ASSERT_EQ(spectrum.y.size(), 300000u);
  // 262143 is the last value in the block's first 1 MiB, and 299999 the last of the block.
  for (std::size_t i : {std::size_t{0}, std::size_t{262143}, std::size_t{299999}}) {
    const float p = rec.blocks[1].values[i];
    EXPECT_EQ(spectrum.y[i], p > 0 ? std::sqrt(static_cast<double>(p)) : 0.0) << i;
  }
  // A sparse file: the scan goes past its hole and still finds the header after it, at any offset.
  const std::string sparse = dir.sparse("sparse.rec", 8u << 20);
  // An empty path skips this part instead of failing the test.
  if (!sparse.empty()) {
    const auto header = testing::rec_header_bytes(16, 4, 0, 0.25);
    const std::uint64_t at = (5u << 20) + 4;
    const int fd = ::open(sparse.c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, header.data(), header.size(), static_cast<off_t>(at)), 208);
    const float v[3] = {1.5f, -2.0f, 3.0f};
    ASSERT_EQ(::pwrite(fd, v, sizeof v, static_cast<off_t>(at + 208)), 12);
    ::close(fd);
    const auto from_file = read_raw_rec(sparse);
    ASSERT_TRUE(from_file.ok()) << from_file.error();
    EXPECT_EQ(ci_measurement_json(*from_file),
              ci_measurement_json(*parse_raw_rec(testing::read_file_bytes(sparse), sparse)));
    // No header follows, so the block runs to the end of the file and the zeros after the three
    // written values count as samples: (8388608 - 5242884 - 208) / 4 = 786379.
    EXPECT_EQ(from_file->channels.at(0).metadata.at("fullSampleCount"), std::to_string(((8u << 20) - at - 208) / 4));
  }
}

}  // namespace
}  // namespace korvane::readers::ci
