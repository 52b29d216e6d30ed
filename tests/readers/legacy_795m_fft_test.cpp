/*
 * These tests fix the behaviour of the legacy FFT reader at four depths: parsing the header,
 * parsing the device block, probing a path and reading a whole measurement. Each test fills a
 * Legacy795mFile, changes the fields of interest and turns it into bytes with legacy_795m_bytes.
 * The two parsers take those bytes directly, while the probe and the full reader take the path of
 * a file written to a temporary folder. Refusals are compared as complete Bulgarian messages, so
 * wording and number formatting are part of the contract. Accepted files are compared by their
 * points, metadata and JSON.
 */
#include "readers/legacy_795m_fft.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "fixtures/json_equal.h"
#include "fixtures/legacy_795m_writer.h"
#include "fixtures/temp_dir.h"

namespace korvane::readers {
namespace {

using testing::Legacy795mFile;
using testing::legacy_795m_bytes;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Sets the amplitudes alone and leaves the fixture's raw values as they are. That is enough for
// tests that look at sizes, the header or the frequency axis.
Legacy795mFile with_lines(size_t n) {
  Legacy795mFile f;
  f.lines.assign(n, 1.0f);
  return f;
}

// The tail is added after serialising, so the header knows nothing of it. One extra byte after a
// one-line file gives 47 bytes where the header accounts for 46.
std::vector<std::uint8_t> bytes_of(Legacy795mFile f, std::initializer_list<std::uint8_t> tail = {}) {
  auto b = legacy_795m_bytes(f);
  b.insert(b.end(), tail);
  return b;
}

TEST(Legacy795m, HeaderChecksInTheirOrder) {
  auto little_endian = legacy_795m_bytes(Legacy795mFile{});
  std::swap(little_endian[0], little_endian[1]);  // 02 00: a little-endian 2 reads as 512
  Legacy795mFile txv_like = with_lines(100);
  txv_like.bufferCount = 3;
  Legacy795mFile device24 = with_lines(100);
  device24.parameterBufferBytes = 24;
  Legacy795mFile txv_second = with_lines(100);
  txv_second.parameterBufferBytes = 238;
  Legacy795mFile no_lines = with_lines(0);
  // One line needs 1 × 2 bytes of integers and 1 × 4 bytes of floats, so an integer buffer of 4 is
  // refused although the float size is right. The three-line case below is the reverse: 6 integer
  // bytes are correct, but 8 float bytes stand where 12 are needed.
  Legacy795mFile bad_int = with_lines(1);
  bad_int.rawIntBufferBytes = 4;
  Legacy795mFile bad_float = with_lines(3);
  bad_float.floatBufferBytes = 8;
  // Four lines are written while the header consistently declares three, so the buffer sizes agree
  // with the count and only the total length can expose the difference. The file has 40 + 8 + 16 =
  // 64 bytes, against 40 + 6 + 12 = 58 from the header.
  Legacy795mFile short_count = with_lines(4);
  short_count.linesFFT = 3;
  short_count.rawIntBufferBytes = 6;
  short_count.floatBufferBytes = 12;

  struct Case {
    std::vector<std::uint8_t> content;
    const char* message;  // "" when accepted
  };
  const Case cases[] = {
      {std::vector<std::uint8_t>(39, 0), "Файлът е твърде малък за стария 795М107В формат."},
      {{}, "Файлът е твърде малък за стария 795М107В формат."},
      {little_endian, "Невалиден buffer count 512 за 795М107В (очаква се 2)."},
      {bytes_of(txv_like), "Невалиден buffer count 3 за 795М107В (очаква се 2)."},
      {bytes_of(device24), "Невалиден device buffer 24 bytes за 795М107В (очакват се 22)."},
      {bytes_of(txv_second), "Невалиден device buffer 238 bytes за 795М107В (очакват се 22)."},
      {bytes_of(no_lines), "Невалиден брой FFT линии 0 за 795М107В."},
      {bytes_of(bad_int),
       "Размерите на 795М107В data buffers не съответстват на 1 FFT линии: int=4 (очаква се 2), float=4 (очаква се "
       "4)."},
      {bytes_of(bad_float),
       "Размерите на 795М107В data buffers не съответстват на 3 FFT линии: int=6 (очаква се 6), float=8 (очаква се "
       "12)."},
      {bytes_of(with_lines(1)), ""},
      {bytes_of(with_lines(1), {0}), "Размерът на файла 47 bytes не съответства на 795М107В header-а (очакват се 46)."},
      {bytes_of(short_count), "Размерът на файла 64 bytes не съответства на 795М107В header-а (очакват се 58)."},
  };
  for (const Case& c : cases) {
    const auto h = parse_legacy_795m_header(c.content);
    if (*c.message) {
      ASSERT_FALSE(h.ok()) << c.message;
      EXPECT_EQ(h.error(), c.message);
    } else {
      // The one accepted row holds a single line, which is why the expected numbers can be fixed
      // here. Another accepted row with a different line count would need its own expected sizes.
      ASSERT_TRUE(h.ok()) << h.error();
      EXPECT_EQ(h->linesFFT, 1u);
      EXPECT_EQ(h->rawIntBufferBytes, 2u);
      EXPECT_EQ(h->floatBufferBytes, 4u);
    }
  }
}

// The mode is judged before the other values: the row with mode 255 also has zero sensitivity and
// a negative RMS, yet the message names the mode. Sensitivity must be finite and above zero, so
// even the smallest denormal passes while -0 does not. RMS may be zero of either sign. Sensitivity
// is printed in its short float form, -0.1.
TEST(Legacy795m, DeviceChecksAndTheirNumbers) {
  struct Case {
    std::uint8_t mode;
    float sensitivity;
    float rms;
    const char* message;  // "" when accepted
  };
  const Case cases[] = {
      {3, 1, 1, "Неподдържан measurement mode 3 в 795М107В (очаква се 0=A, 1=V или 2=S)."},
      {255, 0, -1, "Неподдържан measurement mode 255 в 795М107В (очаква се 0=A, 1=V или 2=S)."},
      {0, 0, 1, "Невалидна sensor sensitivity 0 в 795М107В."},
      {0, -0.0f, 1, "Невалидна sensor sensitivity -0 в 795М107В."},
      {0, -0.1f, 1, "Невалидна sensor sensitivity -0.1 в 795М107В."},
      {0, kNaN, 1, "Невалидна sensor sensitivity NaN в 795М107В."},
      {0, kInf, 1, "Невалидна sensor sensitivity inf в 795М107В."},
      {0, std::numeric_limits<float>::denorm_min(), 1, ""},
      {1, 1, -1, "Невалиден RMS -1 в 795М107В."},
      {1, 1, -kInf, "Невалиден RMS -inf в 795М107В."},
      {1, 1, kNaN, "Невалиден RMS NaN в 795М107В."},
      {2, 1, -0.0f, ""},
      {2, 1, 0, ""},
  };
  for (const Case& c : cases) {
    Legacy795mFile f;
    f.measurementMode = c.mode;
    f.sensitivity = c.sensitivity;
    f.storedRms = c.rms;
    f.raw = {0, 0, 0, 0};
    const auto d = parse_legacy_795m_device(legacy_795m_bytes(f));
    if (*c.message) {
      ASSERT_FALSE(d.ok()) << c.message;
      EXPECT_EQ(d.error(), c.message);
    } else {
      ASSERT_TRUE(d.ok()) << d.error();
      EXPECT_EQ(d->measurementMode, c.mode);
      // Index 2 of the filter table belongs to mode 2, S. The full measurement below shows the
      // same 3000 as LPF_S_Hz.
      EXPECT_EQ(d->lpfHz[2], 3000);
    }
  }
}

// A file that is too short is a plain "no" from the probe, not an error, so each row must first be
// ok and then carry the expected answer. True promises no more than a matching header and length:
// files with a bad mode or a NaN upper frequency still belong to this format, and the full reader
// gives the precise refusal. The row with the maximum line count shows that the limit itself is
// included.
TEST(Legacy795m, ProbeLooksAtTheHeaderAndTheLengthOnly) {
  testing::TempDir dir;
  Legacy795mFile bad_mode;
  bad_mode.measurementMode = 3;
  Legacy795mFile bad_upper;
  bad_upper.upperFrequency = kNaN;
  struct Case {
    std::string path;
    bool legacy;
  };
  const Case cases[] = {
      {dir.write("ok.fft", bytes_of(Legacy795mFile{})), true},
      {dir.write("mode.fft", bytes_of(bad_mode)), true},  // the reader refuses it later
      {dir.write("upper.fft", bytes_of(bad_upper)), true},
      {dir.write("long.fft", bytes_of(Legacy795mFile{}, {0})), false},
      {dir.write("small.fft", std::vector<std::uint8_t>(39, 0)), false},
      {dir.write("empty.fft", ""), false},
      {dir.write("largest.fft", bytes_of(with_lines(kLegacy795mMaxLines))), true},
  };
  for (const Case& c : cases) {
    const auto r = probe_legacy_795m(c.path);
    ASSERT_TRUE(r.ok()) << c.path << ": " << r.error();
    EXPECT_EQ(*r, c.legacy) << c.path;
  }
}

// Mended: a file larger than any valid one is refused from its size; it is never read whole.
TEST(Legacy795m, OversizedFileIsJudgedWithoutReadingIt) {
  testing::TempDir dir;
  // The first size is one byte past the limit, the second is 6 GiB, far more than a test should
  // load into memory.
  for (std::uint64_t size : {kLegacy795mMaxFileBytes + 1, std::uint64_t{6} << 30}) {
    const std::string path = dir.write("big.fft", bytes_of(with_lines(kLegacy795mMaxLines)));
    // Here truncate lengthens the file. The valid header stays in front, so the length is the one
    // thing wrong with it.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);  // sparse beyond the header
    const auto probe = probe_legacy_795m(path);
    ASSERT_TRUE(probe.ok()) << probe.error();
    EXPECT_FALSE(*probe);
    const auto read = read_legacy_795m_fft(path);
    ASSERT_FALSE(read.ok());
    // The expected size still comes from the header: 98338 = 40 + 6 × 16383, with two integer
    // bytes and four float bytes for each line. The reader therefore has to look at the header
    // even when the size alone already rules the file out.
    EXPECT_EQ(read.error(), "Размерът на файла " + std::to_string(size) +
                                " bytes не съответства на 795М107В header-а (очакват се 98338).");
  }
}

// Call this only after checking that the result is ok, since it reaches straight into the
// measurement. at(0) throws if there is no channel.
std::vector<double> x_of(const Result<Measurement>& m) { return m->channels.at(0).x; }

TEST(Legacy795m, KeepsTheLinesFromTheLowerFrequency) {
  struct Case {
    size_t lines;
    float upper;
    std::uint16_t lower;
    std::vector<double> x;  // empty with `count` for long runs
    size_t count;
  };
  std::vector<double> from_49;
  for (int i = 49; i < 98; ++i) from_49.push_back(i * (2.0 / 98));
  const Case cases[] = {
      {4, 100, 0, {0, 25, 50, 75}, 4}, {4, 100, 25, {25, 50, 75}, 3}, {4, 100, 26, {50, 75}, 2}, {4, 100, 80, {}, 0},
      {98, 2, 1, from_49, 49},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    Legacy795mFile f = with_lines(c.lines);
    f.upperFrequency = c.upper;
    f.lowerFrequency = c.lower;
    const auto m = read_legacy_795m_fft(dir.write("x.fft", legacy_795m_bytes(f)));
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(x_of(m), c.x) << c.lines << " " << c.lower;
    EXPECT_EQ(m->channels[0].y.size(), c.count);
    EXPECT_EQ(m->channels[0].metadata.at("displayedPointCount"), std::to_string(c.count));
  }
  EXPECT_EQ(from_49.front(), 0.9999999999999999);
}

TEST(Legacy795m, TrailerAndLineChecks) {
  struct Case {
    float upper;
    std::uint16_t lower;
    std::vector<float> lines;
    const char* message;
  };
  const Case cases[] = {
      {0, 0, {1, 1, 1, 1}, "Невалидна горна честота 0 Hz в 795М107В."},
      {-0.1f, 0, {1, 1, 1, 1}, "Невалидна горна честота -0.10000000149011612 Hz в 795М107В."},
      {kNaN, 0, {1, 1, 1, 1}, "Невалидна горна честота NaN Hz в 795М107В."},
      {kInf, 0, {1, 1, 1, 1}, "Невалидна горна честота inf Hz в 795М107В."},
      {500, 1000, {1, 1, 1, 1}, "Невалиден честотен диапазон 1000..500 Hz в 795М107В."},
      {100, 100, {1, 1, 1, 1}, "Невалиден честотен диапазон 100..100 Hz в 795М107В."},
      {100, 80, {kNaN, 1, 1, 1}, "Невалидна float amplitude на FFT линия 0 в 795М107В."},
      {100, 0, {1, 1, 1, -kInf, 1, 1, 1, kNaN}, "Невалидна float amplitude на FFT линия 3 в 795М107В."},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    Legacy795mFile f;
    f.upperFrequency = c.upper;
    f.lowerFrequency = c.lower;
    f.lines = c.lines;
    f.raw.assign(c.lines.size(), 0);
    const auto m = read_legacy_795m_fft(dir.write("t.fft", legacy_795m_bytes(f)));
    ASSERT_FALSE(m.ok()) << c.message;
    EXPECT_EQ(m.error(), c.message);
  }
  // The full reader passes on the device block's refusal with the same text that
  // parse_legacy_795m_device gives.
  Legacy795mFile bad_mode;
  bad_mode.measurementMode = 3;
  const auto m = read_legacy_795m_fft(dir.write("m.fft", legacy_795m_bytes(bad_mode)));
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error(), "Неподдържан measurement mode 3 в 795М107В (очаква се 0=A, 1=V или 2=S).");
}

TEST(Legacy795m, GoldenMeasurement) {
  Legacy795mFile f;
  f.lines.clear();
  for (int i = 0; i < 400; ++i) {
    // Raw and float values are paired by index, and i / 0.5 = 2i is exact in binary. That is what
    // lets the expected rawIntVsFloatMaxError be a string of zeros.
    f.lines.push_back(static_cast<float>(2 * i));  // exactly the raw line divided by 0.5
    f.raw.push_back(static_cast<std::int16_t>(i));
  }
  f.sensitivity = 0.5f;
  f.lowerFrequency = 10;
  f.upperFrequency = 1000;
  // The stored CRC appears in the metadata as four upper-case hex digits, so 26 becomes 0x001A.
  f.crc = 26;
  testing::TempDir dir;
  const auto m = read_legacy_795m_fft(dir.write("golden.fft", legacy_795m_bytes(f)));
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->fileName, "golden.fft");
  EXPECT_EQ(m->format, "fft");
  EXPECT_TRUE(m->warnings.empty());
  const MetadataMap measurement = {
      {"LPF_3_Hz", "4000"},
      {"LPF_A_Hz", "1000"},
      {"LPF_S_Hz", "3000"},
      {"LPF_V_Hz", "2000"},
      {"amplifierIndex", "3"},
      {"bufferCount", "2"},
      {"dF_Hz", "2.500000000"},
      {"endianness", "Big-endian"},
      {"fileCrcStored", "0x001A"},
      {"floatBufferBytes", "1600"},
      {"format", "795M107B legacy FFT"},
      {"linesFFT", "400"},
      {"lowerFrequency_Hz", "10.000000"},
      {"measurementMode", "A"},
      {"measurementTimeStatus", "not stored in this binary format"},
      {"parameterBufferBytes", "22"},
      {"parserVersion", "795M107B parser 1 2026-08-14"},
      {"rawIntBufferBytes", "800"},
      {"sensitivity", "0.500000000"},
      {"storedPeakToPeak", "4.500000000"},
      {"storedRms", "1.250000000"},
      {"upperFrequency_Hz", "1000.000000000"},
      {"workingLPF_Hz", "1000"},
  };
  // Comparing whole maps also catches a key that is added or dropped, so a new metadata entry in
  // the reader has to be entered here too.
  EXPECT_EQ(m->metadata, measurement);
  ASSERT_EQ(m->channels.size(), 1u);
  const MeasurementChannel& ch = m->channels[0];
  const MetadataMap channel = {
      {"amplifierIndex", "3"},
      {"amplitudeMode", "A"},
      {"dF", "2.500000000"},
      {"displayedPointCount", "396"},
      {"linesFFT", "400"},
      {"measurementFunction", "FFT"},
      {"rawIntVsFloatMaxError", "0.000000000000"},
      {"sensitivity", "0.500000000"},
      {"spectrumAmplitudeBasis", "RMS (validated from provided files: RSS of spectrum agrees with stored overall RMS)"},
      {"storedPeakToPeak", "4.500000000"},
      {"storedRms", "1.250000000"},
  };
  EXPECT_EQ(ch.metadata, channel);
  EXPECT_EQ(ch.id, "ch1");
  EXPECT_EQ(ch.name, "Channel 1");
  EXPECT_EQ(ch.dataType, "spectrum");
  EXPECT_EQ(ch.xUnit, "Hz");
  EXPECT_EQ(ch.yUnit, "m/s²");
  EXPECT_EQ(ch.amplitudeType, "RMS");
  EXPECT_EQ(ch.storedRms, 1.25);
  EXPECT_FALSE(ch.sampleRate);
  // The description and the error messages spell the device name with Cyrillic letters, while the
  // metadata uses Latin ones. The strings look alike but do not compare equal.
  EXPECT_EQ(ch.description, "795М107В FFT · A mode · 400 lines");
  ASSERT_EQ(ch.x.size(), 396u);
  EXPECT_EQ(ch.x.front(), 10);
  EXPECT_EQ(ch.y.front(), 8);
  EXPECT_EQ(ch.x.back(), 997.5);
}

TEST(Legacy795m, WholeReplyOfASmallFile) {
  Legacy795mFile f;
  f.measurementMode = 2;
  f.amplifierIndex = 7;
  f.lines = {0.25f, 0.5f, 1.5f, 2};
  f.raw = {1, 1, 3, 4};
  f.sensitivity = 2;
  f.storedRms = 0.1f;
  f.upperFrequency = 100;
  f.lowerFrequency = 50;
  f.crc = 65535;
  testing::TempDir dir;
  const auto m = read_legacy_795m_fft(dir.write("run.fft", legacy_795m_bytes(f)));
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_TRUE(testing::json_equal(
      R"j({"fileName":"run.fft","format":"fft","channels":[{"id":"ch1","name":"Channel 1","dataType":"spectrum",)j"
      R"j("x":[50,75],"y":[1.5,2],"xUnit":"Hz","yUnit":"µm","amplitudeType":"RMS","storedRms":0.10000000149011612,)j"
      R"j("description":"795М107В FFT · S mode · 4 lines","metadata":{"amplifierIndex":"7","amplitudeMode":"S",)j"
      R"j("dF":"25.000000000","displayedPointCount":"2","linesFFT":"4","measurementFunction":"FFT",)j"
      R"j("rawIntVsFloatMaxError":"0.250000000000","sensitivity":"2.000000000",)j"
      R"j("spectrumAmplitudeBasis":"RMS (validated from provided files: RSS of spectrum agrees with stored overall RMS)",)j"
      R"j("storedPeakToPeak":"4.500000000","storedRms":"0.100000001"}}],"metadata":{"LPF_3_Hz":"4000",)j"
      R"j("LPF_A_Hz":"1000","LPF_S_Hz":"3000","LPF_V_Hz":"2000","amplifierIndex":"7","bufferCount":"2",)j"
      R"j("dF_Hz":"25.000000000","endianness":"Big-endian","fileCrcStored":"0xFFFF","floatBufferBytes":"16",)j"
      R"j("format":"795M107B legacy FFT","linesFFT":"4","lowerFrequency_Hz":"50.000000","measurementMode":"S",)j"
      R"j("measurementTimeStatus":"not stored in this binary format","parameterBufferBytes":"22",)j"
      R"j("parserVersion":"795M107B parser 1 2026-08-14","rawIntBufferBytes":"8","sensitivity":"2.000000000",)j"
      R"j("storedPeakToPeak":"4.500000000","storedRms":"0.100000001","upperFrequency_Hz":"100.000000000",)j"
      R"j("workingLPF_Hz":"3000"}})j",
      measurement_json(*m)));
}

TEST(Legacy795m, MaxErrorAndFileNameForms) {
  Legacy795mFile f;
  f.sensitivity = 3;
  f.lines = {1.0f / 3.0f};
  f.raw = {1};
  testing::TempDir dir;
  auto m = read_legacy_795m_fft(dir.write("third.fft", legacy_795m_bytes(f)));
  ASSERT_TRUE(m.ok()) << m.error();
  // The comparison runs in double: 1.0f / 3.0f widened is about 0.333333343267, and the double 1 /
  // 3 is smaller by 0.000000009934. Done in float, the difference would vanish.
  EXPECT_EQ(m->channels[0].metadata.at("rawIntVsFloatMaxError"), "0.000000009934");

  // These bytes are not valid UTF-8, so the name cannot go into the reply as text and a fixed one
  // takes its place. The read itself still succeeds.
  m = read_legacy_795m_fft(dir.write("\xFF\xFE.fft", legacy_795m_bytes(Legacy795mFile{})));
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->fileName, "measurement.fft");
}

}  // namespace
}  // namespace korvane::readers
