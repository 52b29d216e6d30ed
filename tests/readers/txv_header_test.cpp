/*
 * Checks how a header is found in a byte buffer and how the winning candidate is scored and sized.
 * A description of a plain spectrum file is altered by one small lambda per table row, built into
 * bytes in memory and handed to the scanner through a shared helper. One table pins the exact
 * score, offset, layout and buffer sizes of accepted files. A second lists single changes that
 * must leave no header at all. Exact scores matter because candidates compete on them, so a
 * changed weight can change which header wins.
 */
#include "readers/txv/txv_header.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>

#include "fixtures/txv_writer.h"

namespace korvane::readers::txv {
namespace {

using korvane::testing::TxvByteOrder;
using korvane::testing::TxvFileSpec;

// Builds the described file in memory and scans it whole, so the length passed as second argument
// equals the bytes supplied. The result keeps its error, which lets callers test success and
// failure alike.
Result<TxvHeaderProbe> scan(const TxvFileSpec& desc) {
  const auto bytes = build_txv_file(desc);
  return scan_txv_header(bytes, bytes.size());
}

struct Expect {
  TxvLayout layout;
  std::size_t offset;
  ByteOrder order;
  std::int32_t score;
  std::uint64_t data1, data2;
};

// Scores are compared exactly, so each row isolates what its change costs or gains against the
// plain 65. The marker adds 8 (73), a differing linesFFT costs 3 (62), amplitude mode 4 costs 2
// (63), and the C911 spectrum rows land 4 lower (61). A 32-byte footer costs 4 and a 40-byte one
// costs 10. A new scoring rule will usually mean updating several rows together.
TEST(TxvHeaderScan, ScoresAndSizesOfCandidates) {
  struct Case {
    const char* what;
    std::function<void(TxvFileSpec&)> change;
    Expect expect;
  };
  // The plain spectrum file: standard, one 400-byte FFT buffer at pwr2 8, configuration bytes 0
  // and 1, amplitude modes below 4, linesFFT 100, buffers end at the CRC: 10+1+1+2+20+14+4+5+5+3.
  const Case cases[] = {
      {"plain", [](TxvFileSpec&) {}, {TxvLayout::standard, 0, ByteOrder::little, 65, 400, 0}},
      {"40-byte footer",
       [](TxvFileSpec& s) { s.footer.resize(40); },
       {TxvLayout::standard, 0, ByteOrder::little, 55, 400, 0}},
      {"32-byte footer",
       [](TxvFileSpec& s) { s.footer.resize(32); },
       {TxvLayout::standard, 0, ByteOrder::little, 61, 400, 0}},
      {"marker",
       [](TxvFileSpec& s) { s.extendedMapping = true; },
       {TxvLayout::standard, 0, ByteOrder::little, 73, 400, 0}},
      {"big-endian",
       [](TxvFileSpec& s) { s.byteOrder = TxvByteOrder::big; },
       {TxvLayout::standard, 0, ByteOrder::big, 65, 400, 0}},
      {"64-byte prefix",
       [](TxvFileSpec& s) { s.prefix.assign(64, 0xEE); },
       {TxvLayout::standard, 64, ByteOrder::little, 65, 400, 0}},
      {"linesFFT differs",
       [](TxvFileSpec& s) { s.linesFFT = 7; },
       {TxvLayout::standard, 0, ByteOrder::little, 62, 400, 0}},
      {"amplitude mode 4",
       [](TxvFileSpec& s) { s.configurations[2].amplitudeMode = 4; },
       {TxvLayout::standard, 0, ByteOrder::little, 63, 400, 0}},
      {"configuration byte 4 loses its point, still configuration 0",
       [](TxvFileSpec& s) { s.buffers[0].configuration = 4; },
       {TxvLayout::standard, 0, ByteOrder::little, 64, 400, 0}},
      {"configuration byte 3 keeps its point",
       [](TxvFileSpec& s) { s.buffers[0].configuration = 3; },
       {TxvLayout::standard, 0, ByteOrder::little, 65, 400, 0}},
      {"FFT buffer of another size",
       [](TxvFileSpec& s) { s.buffers[0].values.resize(51); },
       {TxvLayout::standard, 0, ByteOrder::little, 60, 204, 0}},
      {"count 2 with a declared second size that is skipped",
       [](TxvFileSpec& s) {
         // The second size is declared and the same number of bytes is put in the file. The scan
         // then reports 400 for both buffers, and the score stays at the plain 65.
         s.declared2 = 400;
         s.skippedBytes = 400;
       },
       {TxvLayout::standard, 0, ByteOrder::little, 65, 400, 400}},
      {"C911, words +2 and +4 the FFT size",
       [](TxvFileSpec& s) { s.c911 = true; },
       {TxvLayout::legacy_c911, 0, ByteOrder::little, 61, 400, 0}},
      {"C911, word +4 zero gives the expected size",
       [](TxvFileSpec& s) {
         // With the word at +4 zero, the size cannot come from there. It follows from the FFT size
         // expected for the function instead, so data1 is still 400.
         s.c911 = true;
         s.declared1 = 0;
       },
       {TxvLayout::legacy_c911, 0, ByteOrder::little, 61, 400, 0}},
      {"C911 with count 2 ignores word +6",
       [](TxvFileSpec& s) {
         s.c911 = true;
         // 999 must not surface anywhere: the expected data2 is 0.
         s.declared2 = 999;
       },
       {TxvLayout::legacy_c911, 0, ByteOrder::little, 61, 400, 0}},
      {"C911 int16 waveform, big-endian, 16-byte prefix",
       [](TxvFileSpec& s) {
         s.c911 = true;
         s.byteOrder = TxvByteOrder::big;
         s.prefix.assign(16, 0);
         s.configurations[0].msrfunc = 0;
         // pwr2 8 means 256 samples, and int16 samples take 2 bytes, so the expected data1 is 512.
         // Setting msrfunc to 0 on configuration 0 makes this buffer a waveform rather than a
         // spectrum.
         s.buffers[0] = korvane::testing::txv_int16_buffer(korvane::testing::txv_sine16(256, 1000, 3));
       },
       {TxvLayout::legacy_c911, 16, ByteOrder::big, 61, 512, 0}},
      {"C911 two buffers, word +6 replaced by the expected float32 size",
       [](TxvFileSpec& s) {
         s.c911 = true;
         s.configurations[1].msrfunc = 0;
         s.buffers.push_back(korvane::testing::txv_float32_buffer(korvane::testing::txv_sine(256, 1, 2), 1));
         // 12 is deliberately unlike the real size. The waveform holds 256 float32 samples, so the
         // expected data2 is 256 * 4 = 1024.
         s.declared2 = 12;
       },
       {TxvLayout::legacy_c911, 0, ByteOrder::little, 61, 400, 1024}},
  };
  for (const auto& c : cases) {
    // A fresh description for each row keeps changes from adding up across the table.
    TxvFileSpec desc = korvane::testing::txv_spectrum_spec();
    c.change(desc);
    const auto r = scan(desc);
    // This has to be an ASSERT, because the checks below dereference the result. It ends the test
    // at the first row without a header, so later rows then go unreported.
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
    EXPECT_EQ(r->layout, c.expect.layout) << c.what;
    EXPECT_EQ(r->headerOffset, c.expect.offset) << c.what;
    EXPECT_EQ(r->byteOrder, c.expect.order) << c.what;
    EXPECT_EQ(r->score, c.expect.score) << c.what;
    EXPECT_EQ(r->data1Bytes, c.expect.data1) << c.what;
    EXPECT_EQ(r->data2Bytes, c.expect.data2) << c.what;
    // The parameter block has the same length in both layouts and byte orders, which is why it is
    // no column of the table.
    EXPECT_EQ(r->parameterBufferBytes, 238u) << c.what;
  }
}

// Each row makes one change to a file that otherwise scans well, so the rejection can be put down
// to that change. The 65-byte prefix is the counterpart of the accepted 64-byte one above, fixing
// the last offset tried at 64. The msrfunc row shows that configurations no buffer refers to are
// checked too.
TEST(TxvHeaderScan, RejectsImplausibleHeaders) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::function<void(TxvFileSpec&)> change;
  };
  const Case cases[] = {
      {"prefix of 65 bytes", [](TxvFileSpec& s) { s.prefix.assign(65, 0); }},
      {"standard sizes past the end, although C911 sizes would fit", [](TxvFileSpec& s) { s.declared1 = 4000; }},
      {"C911 word +2 fits no function", [](TxvFileSpec& s) { s.word2 = 404; }},
      {"count 4", [](TxvFileSpec& s) { s.bufferCount = 4; }},
      {"pwr2 5", [](TxvFileSpec& s) { s.pwr2 = 5; }},
      {"pwr2 25", [](TxvFileSpec& s) { s.pwr2 = 25; }},
      {"dF 1,000,000", [](TxvFileSpec& s) { s.dF = 1e6f; }},
      {"dF 0", [](TxvFileSpec& s) { s.dF = 0; }},
      {"dF negative", [](TxvFileSpec& s) { s.dF = -1; }},
      {"dF infinite", [inf](TxvFileSpec& s) { s.dF = inf; }},
      {"dF NaN", [](TxvFileSpec& s) { s.dF = std::nanf(""); }},
      {"msrfunc 2 in an unused configuration", [](TxvFileSpec& s) { s.configurations[2].msrfunc = 2; }},
  };
  for (const auto& c : cases) {
    TxvFileSpec desc = korvane::testing::txv_spectrum_spec();
    c.change(desc);
    const auto r = scan(desc);
    ASSERT_FALSE(r.ok()) << c.what;
    // Every rejection gives the same message, whatever the cause. The merge tests rely on that
    // text when they expect the warning for an unreadable companion.
    EXPECT_EQ(r.error(), kNoHeaderError) << c.what;
  }
  // A positive subnormal dF is accepted.
  TxvFileSpec desc = korvane::testing::txv_spectrum_spec();
  // The smallest positive float shows that the lower bound is strictly above zero and not some
  // small tolerance.
  desc.dF = std::numeric_limits<float>::denorm_min();
  EXPECT_TRUE(scan(desc).ok());
}

TEST(TxvHeaderScan, ShortFilesAreScannedOnlyWhereAHeaderFits) {
  // 250 bytes: a header with no data buffers fits at offset 0 only; bytes past the end are never read.
  TxvFileSpec desc = korvane::testing::txv_spectrum_spec();
  desc.buffers.clear();
  const auto bytes = build_txv_file(desc);
  ASSERT_EQ(bytes.size(), 250u);
  const auto r = scan_txv_header(std::span(bytes), bytes.size());
  ASSERT_TRUE(r.ok());
  // The data ends after 10 header bytes and 238 parameter bytes, with both buffer sizes zero. The
  // last 2 of the 250 bytes are the CRC.
  EXPECT_EQ(r->data_end(), 248u);
}

}  // namespace
}  // namespace korvane::readers::txv
