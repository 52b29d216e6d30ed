/*
 * Builds TXV files from specs, changes a few properties, and compares the parser's metadata,
 * channels, warnings or error text with fixed expectations. Tests of content use the parse helper,
 * which hands the bytes over in memory. Tests of failures, file names and file size write into a
 * temporary directory and call parse_txv_file, because the path and the file itself matter there.
 * The usual starting point is txv_spectrum_spec, copied before it is changed.
 */
#include "readers/txv/txv_parse.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <functional>

#include "fixtures/temp_dir.h"
#include "fixtures/txv_writer.h"

namespace korvane::readers::txv {
namespace {

using korvane::testing::TempDir;
using korvane::testing::TxvFileSpec;

// Nothing is written at the given path; it only supplies a name, whose last component is expected
// back as fileName.
Result<Measurement> parse(const TxvFileSpec& desc) {
  const auto bytes = build_txv_file(desc);
  return parse_txv_bytes(bytes, "dir/x.fft");
}

TEST(TxvParse, MetadataOfASpectrumFile) {
  const auto m = parse(korvane::testing::txv_spectrum_spec());
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->fileName, "x.fft");
  EXPECT_EQ(m->format, "fft");
  const MetadataMap expected{
      {"format", "TXV/C911 FFT"},
      {"parserVersion", "TXV parser fix10 2026-09-01"},
      {"endianness", "Little-endian"},
      {"headerOffset", "0"},
      {"headerScore", "65"},
      {"headerLayout", "standard"},
      {"rawBuf1Field", "238"},
      {"bufferCount", "2"},
      {"parameterBufferBytes", "238"},
      {"declaredData1Bytes", "400"},
      {"declaredData2Bytes", "0"},
      {"data1Bytes", "400"},
      {"data2Bytes", "0"},
      {"derivedBufferSizes", "false"},
      {"legacyLinesFFT", "100"},
      {"pwr2", "8"},
      {"dF_Hz", "1.250000000"},
      {"LPFw", "3"},
      {"trigger", "Free run"},
      {"averaging", "Frequency linear"},
      {"averageCount", "4"},
      {"pulsesPerRevolution", "1"},
      {"serialNumber", "4711"},
      {"vendor", "7"},
      {"revision", "2"},
      {"extended4ChannelMapping", "false"},
      {"measurementTime", "2020-06-18 02:40:30"},
      {"deviceCrcStored", "0xBEEF"},
      {"fileCrcStored", "0x00A1"},
      {"crcStatus", "stored only; algorithm not provided in TXV_formats"},
  };
  // Compares whole maps, so a key that the parser adds, drops or renames fails here as surely as a
  // wrong value.
  EXPECT_EQ(m->metadata, expected);
  EXPECT_TRUE(m->warnings.empty());
}

TEST(TxvParse, MetadataVariants) {
  struct Case {
    const char* what;
    // Receives a fresh spectrum spec and may edit it or, as waveform does, replace it altogether.
    std::function<void(TxvFileSpec&)> change;
    MetadataMap present;
    std::vector<std::string> absent;
  };
  // The expected time keys describe one interval: 4096 Hz gives 1/4096 = 0.000244140625 s, or
  // 0.244140625 ms.
  const auto waveform = [](TxvFileSpec& s) {
    s = korvane::testing::txv_waveform_spec();
    s.buffers[0] = korvane::testing::txv_int16_buffer(korvane::testing::txv_sine16(256, 100, 1));
  };
  // averageCount is two to the power of the exponent: 3 gives 8 and 63 gives 9223372036854775808,
  // the top bit of a 64-bit word. Exponent 64 must give 0; shifting a 64-bit value by 64 is
  // undefined in C++, so that result cannot be left to a bare shift.
  const Case cases[] = {
      {"legacy int16 waveform: time keys, no dF_Hz",
       waveform,
       {{"timeStep_s", "0.000244140625"}, {"timeStep_ms", "0.244140625"}, {"sampleRate_Hz", "4096.000000"}},
       {"dF_Hz"}},
      {"spectrum: no time keys",
       [](TxvFileSpec&) {},
       {{"dF_Hz", "1.250000000"}},
       {"timeStep_s", "timeStep_ms", "sampleRate_Hz", "data1PhysicalChannel", "data2PhysicalChannel"}},
      {"average exponent 3", [](TxvFileSpec& s) { s.averageExponent = 3; }, {{"averageCount", "8"}}, {}},
      {"average exponent 0", [](TxvFileSpec& s) { s.averageExponent = 0; }, {{"averageCount", "1"}}, {}},
      {"average exponent 63",
       [](TxvFileSpec& s) { s.averageExponent = 63; },
       {{"averageCount", "9223372036854775808"}},
       {}},
      {"average exponent 64", [](TxvFileSpec& s) { s.averageExponent = 64; }, {{"averageCount", "0"}}, {}},
      {"codes out of the tables",
       [](TxvFileSpec& s) {
         s.trigger = 2;
         s.averaging = 5;
         // Pins the CRC format: four uppercase hex digits with the leading zero kept. The serial
         // number below is the largest unsigned 32-bit value, which a signed conversion would
         // print as -1.
         s.deviceCrc = 0x0abc;
         s.fileCrc = 0xFFFF;
         s.serialNumber = 4294967295u;
       },
       {{"trigger", "External"},
        {"averaging", "Unknown"},
        {"deviceCrcStored", "0x0ABC"},
        {"fileCrcStored", "0xFFFF"},
        {"serialNumber", "4294967295"}},
       {}},
      {"invalid packed time", [](TxvFileSpec& s) { s.time.date = 0; }, {}, {"measurementTime"}},
      {"marker, one buffer: physical channel word shown plus 1 even when above 3",
       [](TxvFileSpec& s) {
         s.extendedMapping = true;
         s.buffers[0].physicalChannel = 7;
       },
       {{"extended4ChannelMapping", "true"}, {"data1PhysicalChannel", "8"}, {"headerScore", "73"}},
       {"data2PhysicalChannel"}},
      {"marker, two buffers",
       [](TxvFileSpec& s) {
         // bufferCount is one more than the number of data buffers: 2 for the baseline's single
         // buffer, 3 here.
         s = korvane::testing::txv_channels_spec({2, 4});
       },
       {{"data1PhysicalChannel", "2"}, {"data2PhysicalChannel", "4"}, {"bufferCount", "3"}, {"data2Bytes", "400"}},
       {}},
      {"count 2 with a declared, skipped second buffer",
       [](TxvFileSpec& s) {
         s.extendedMapping = true;
         // The second buffer is declared with 400 bytes but gets no physical channel key. The file
         // CRC is checked as well because it follows the data: it reads as 0x1234 only if the 400
         // skipped bytes are stepped over.
         s.declared2 = 400;
         s.skippedBytes = 400;
         s.fileCrc = 0x1234;
       },
       {{"data2Bytes", "400"}, {"declaredData2Bytes", "400"}, {"fileCrcStored", "0x1234"}},
       {"data2PhysicalChannel"}},
  };
  for (const auto& c : cases) {
    TxvFileSpec desc = korvane::testing::txv_spectrum_spec();
    c.change(desc);
    const auto m = parse(desc);
    ASSERT_TRUE(m.ok()) << c.what << ": " << m.error();
    for (const auto& [k, v] : c.present) {
      // Fatal on purpose: at() on the next line throws for a missing key, which would hide the
      // case label.
      ASSERT_TRUE(m->metadata.contains(k)) << c.what << ": " << k;
      EXPECT_EQ(m->metadata.at(k), v) << c.what << ": " << k;
    }
    for (const auto& k : c.absent) EXPECT_FALSE(m->metadata.contains(k)) << c.what << ": " << k;
  }
}

TEST(TxvParse, ChannelsKeepTheOrderOfTheirBuffers) {
  // Physical channels 4 and 1 are given in descending order, so sorting by channel number would
  // swap the ids. The data1 and data2 suffixes name the buffer slot.
  const auto m = parse(korvane::testing::txv_channels_spec({4, 1}));
  ASSERT_TRUE(m.ok()) << m.error();
  ASSERT_EQ(m->channels.size(), 2u);
  EXPECT_EQ(m->channels[0].id, "ch4-spectrum-data1");
  EXPECT_EQ(m->channels[1].id, "ch1-spectrum-data2");

  // A second buffer that is declared but skipped must not become a channel.
  TxvFileSpec skipped = korvane::testing::txv_spectrum_spec();
  skipped.declared2 = 400;
  skipped.skippedBytes = 400;
  const auto one = parse(skipped);
  ASSERT_TRUE(one.ok()) << one.error();
  EXPECT_EQ(one->channels.size(), 1u);
}

TEST(TxvParse, WarningsInOrder) {
  TxvFileSpec desc = korvane::testing::txv_spectrum_spec();
  // Five oddities in one file, each answered by one warning. The vector comparison below fixes
  // their order as well as their text.
  desc.c911 = true;
  desc.byteOrder = korvane::testing::TxvByteOrder::big;
  desc.prefix.assign(16, 0x55);
  // Contradicts the 100 values in the buffer; the baseline field says 100 and gives no warning.
  desc.linesFFT = 3;
  desc.footer.assign(10, 0);
  const auto m = parse(desc);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->warnings,
            (std::vector<std::string>{
                "Разпознат е стар C911 header: полето на offset +2 е 400, а parameter buffer е третиран като "
                "фиксирани 238 bytes.",
                "Файлът е разпознат като Big-endian TXV вариант.",
                "TXV header е открит на offset 16 вместо 0; пред него има 16 bytes wrapper/prefix.",
                "Data 1: deprecated linesFFT=3 не съвпада с 100 стойности в буфера.",
                "След крайния CRC/очаквания data край има още 10 bytes. Те са запазени като неизвестен TXV footer и не "
                "влияят на спектрите.",
            }));
  EXPECT_EQ(m->metadata.at("headerLayout"), "legacy-c911");
  EXPECT_EQ(m->metadata.at("headerOffset"), "16");
  EXPECT_EQ(m->metadata.at("endianness"), "Big-endian");
}

TEST(TxvParse, FilesThatFail) {
  TempDir dir;
  TxvFileSpec empty = korvane::testing::txv_spectrum_spec();
  empty.buffers.clear();
  TxvFileSpec past_end = korvane::testing::txv_spectrum_spec();
  // Declares 800 bytes where the buffer has 400. The header then does not fit the file and is
  // rejected as a candidate, so the error is the same as for a file of zeros.
  past_end.declared1 = 800;
  auto small = build_txv_file(korvane::testing::txv_spectrum_spec());
  // Keeps the start of a valid file, so the refusal is about length and not content; the message
  // repeats the 249.
  small.resize(249);
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {dir.write("small.fft", small), "Файлът е твърде малък за TXV FFT: 249 bytes"},
      {dir.write("empty.fft", build_txv_file(empty)), "TXV файлът не съдържа data buffer."},
      {dir.write("past.fft", build_txv_file(past_end)), kNoHeaderError},
      {dir.write("zeros.fft", std::vector<std::uint8_t>(4096)), kNoHeaderError},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    const auto r = parse_txv_file(c.path);
    // Ends the capture before the assertions, since a fatal one leaves the test at once and would
    // keep stderr redirected.
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error(), c.error) << c.path;
    // The opening line is expected even for files that fail, and nothing else may reach stderr.
    EXPECT_EQ(err, "[TXV parser fix10 2026-09-01] opening " + c.path + "\n");
  }
}

TEST(TxvParse, FileNameFromThePath) {
  TempDir dir;
  const auto bytes = build_txv_file(korvane::testing::txv_spectrum_spec());
  const auto named = parse_txv_file(dir.write("Pump 1.FFT", bytes));
  ASSERT_TRUE(named.ok()) << named.error();
  EXPECT_EQ(named->fileName, "Pump 1.FFT");
  // The byte 0xFF cannot occur in UTF-8. The file still parses, and only its name is replaced by
  // the fallback.
  const auto not_text = parse_txv_file(dir.write("bad\xff.fft", bytes));
  ASSERT_TRUE(not_text.ok()) << not_text.error();
  EXPECT_EQ(not_text->fileName, "measurement.fft");
  EXPECT_EQ(parse_txv_bytes(bytes, "")->fileName, "measurement.fft");
  // A path ending in .. has no usable last component and gets the fallback, while a trailing /. is
  // dropped and leaves b.fft.
  EXPECT_EQ(parse_txv_bytes(bytes, "a/..")->fileName, "measurement.fft");
  EXPECT_EQ(parse_txv_bytes(bytes, "a/b.fft/.")->fileName, "b.fft");
}

TEST(TxvParse, HugeFileIsReadOnlyAsFarAsItsHeaderReaches) {
  // A valid file followed by a 1 TiB hole: the same result as for its bytes, without reading the footer.
  TempDir dir;
  const auto bytes = build_txv_file(korvane::testing::txv_spectrum_spec());
  const std::string path = dir.write("huge.fft", bytes);
  const std::uint64_t length = bytes.size() + (std::uint64_t{1} << 40);
  // Lengthening a file with truncate adds a hole that takes no disk space, but a file system with
  // a lower size limit refuses it; the test is then skipped.
  if (::truncate(path.c_str(), static_cast<off_t>(length)) != 0) GTEST_SKIP() << "no sparse 1 TiB file here";
  FileKey key;
  const auto m = parse_txv_file(path, &key);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->channels.size(), 1u);
  // The hole is reported as 1099511627776 footer bytes, a count that does not fit in 32 bits.
  EXPECT_EQ(m->warnings.back(), "След крайния CRC/очаквания data край има още " +
                                    std::to_string(length - bytes.size()) +
                                    " bytes. Те са запазени като неизвестен TXV footer и не влияят на спектрите.");
  // Ten less than the 65 the same bytes score without the hole.
  EXPECT_EQ(m->metadata.at("headerScore"), "55");
  EXPECT_NE(key.inode, 0u);
}

}  // namespace
}  // namespace korvane::readers::txv
