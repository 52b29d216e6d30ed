/*
 * Checks the DAT decoder on byte buffers built in memory, so no test here reads a file. Bounds,
 * value order, sample conversion and the planned byte runs are tested apart, with failures
 * compared by their exact text. Where values are compared by position, each 4-byte word holds its
 * own index, so a wrong offset shows up as a wrong number.
 */
#include "readers/ci/dat_decoding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace korvane::readers::ci {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// A DAT file of `size` bytes whose 4-byte words hold their own index as a float.
std::vector<std::uint8_t> indexed_floats(std::size_t size) {
  std::vector<std::uint8_t> bytes(size, 0);
  // Bytes after the last whole word stay zero, and a size below 4 writes no index at all.
  for (std::size_t i = 0; i + 4 <= size; i += 4) {
    const float v = static_cast<float>(i / 4);
    std::memcpy(bytes.data() + i, &v, 4);
  }
  return bytes;
}

AtfxExternalComponent component(const char* type, std::uint64_t length, std::uint64_t inioffset,
                                std::uint64_t blocksize = 0, std::uint64_t valperblock = 0,
                                std::uint64_t valoffsets = 0) {
  // The initializer is positional, so the order here must match the struct's members. Left at
  // zero, the last three describe values lying contiguously from inioffset.
  return {"id", type, length, inioffset, blocksize, valperblock, valoffsets};
}

// In the overflow rows the named step is the one that wraps. From inioffset kMax - 7, with 8-byte
// blocks of 2 values, 4 values need a second block at kMax + 1, so its offset overflows; from kMax
// - 12 that block starts at kMax - 4 and only its 8 bytes overflow. A length of zero succeeds even
// with every layout field at kMax, yet an unsupported type is refused before that.
TEST(DatDecoding, BoundTests) {
  struct Case {
    AtfxExternalComponent c;
    std::size_t file_size;
    const char* message;  // empty: decodes `length` values
  };
  // A block size without values per block is a plain bound: 30 floats need 120 bytes and fail
  // against 100, while 25 fit exactly. With 20 values a block, 50 values end in a third block at
  // 16 + 8 + 2 * 100 = 224 that holds 40 bytes, so 264 bytes suffice and 263 do not.
  const Case cases[] = {
      {component("ieeefloat4", 0, kMax, kMax, kMax, kMax), 0, ""},
      {component("ieeefloat2", 0, 0), 0, "unsupported DAT datatype 'ieeefloat2' (supported: ieeefloat4, ieeefloat8)"},
      {component("", 1, 0), 8, "unsupported DAT datatype '' (supported: ieeefloat4, ieeefloat8)"},
      {component(" IEEEFLOAT4\t", 2, 0), 8, ""},
      {component("ieeefloat8", 10, 1000), 1050, "DAT range 1000..1080 exceeds file size 1050"},
      {component("ieeefloat8", 10, 1000), 1080, ""},
      {component("ieeefloat4", 30, 0, 100), 200, "DAT value range 0..120 exceeds declared block size 100"},
      {component("ieeefloat4", 25, 0, 100), 200, ""},
      {component("ieeefloat4", 100, 0, 4, 10), 400, ""},
      {component("ieeefloat4", 50, 16, 100, 20, 8), 264, ""},
      {component("ieeefloat4", 50, 16, 100, 20, 8), 263,
       "DAT block-interleaved range ends at 264, beyond file size 263 (inioffset=16, blocksize=100, "
       "valperblock=20, valoffsets=8, length=50)"},
      {component("ieeefloat4", 10, 4), 43, "DAT range 4..44 exceeds file size 43"},
      {component("ieeefloat8", kMax / 4, 0), 64, "DAT length overflow"},
      {component("ieeefloat4", 2, 0, 0, 0, kMax - 4), 64, "DAT relative offset overflow"},
      {component("ieeefloat4", 2, kMax, 0, 0, 1), 64, "DAT offset overflow"},
      {component("ieeefloat4", 2, kMax - 4), 64, "DAT end offset overflow"},
      {component("ieeefloat8", kMax / 4, 0, 8, kMax / 4), 64, "DAT block value-size overflow"},
      {component("ieeefloat4", 2, 0, 16, 2, kMax - 4), 64, "DAT block-relative offset overflow"},
      {component("ieeefloat4", kMax, 0, 8, 2), 64, "DAT block-count overflow"},
      {component("ieeefloat4", kMax - 1, 0, 8, 2), 64, "DAT block offset overflow"},
      {component("ieeefloat4", 4, kMax - 7, 8, 2), 64, "DAT final block offset overflow"},
      {component("ieeefloat4", 4, kMax - 19, 16, 2, 4), 64, "DAT final block offset overflow"},
      {component("ieeefloat4", 4, kMax - 12, 8, 2), 64, "DAT final block end overflow"},
      // A declared length far beyond the file fails before anything is reserved.
      {component("ieeefloat4", 1ull << 60, 0), 64, "DAT range 0..4611686018427387904 exceeds file size 64"},
      {component("ieeefloat4", 1ull << 40, 0, 4096, 1024), 64,
       "DAT block-interleaved range ends at 4398046511104, beyond file size 64 (inioffset=0, "
       "blocksize=4096, valperblock=1024, valoffsets=0, length=1099511627776)"},
  };
  for (const Case& c : cases) {
    const auto bytes = indexed_floats(c.file_size);
    const auto r = decode_dat_component(bytes, c.c);
    // An empty message marks a row that must decode. The ASSERTs stop the test before an error or
    // a value is read from the wrong kind of result.
    if (*c.message) {
      ASSERT_FALSE(r.ok()) << c.message;
      EXPECT_EQ(r.error(), c.message);
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r->size(), c.c.length);
    }
  }
}

TEST(DatDecoding, BlockInterleavedValuesFollowTheBlocks) {
  // length 50, 20 values a block, blocks 100 bytes apart, values 8 bytes into each block.
  const auto bytes = indexed_floats(264);
  const auto r = decode_dat_component(bytes, component("ieeefloat4", 50, 16, 100, 20, 8));
  ASSERT_TRUE(r.ok()) << r.error();
  std::vector<float> expected;
  // The blocks' values start at words 6, 31 and 56. The third block holds only 10 of them and ends
  // with word 65, the last one in 264 bytes.
  for (int block = 0; block < 3; ++block)
    for (int i = 0; i < (block < 2 ? 20 : 10); ++i) expected.push_back(static_cast<float>((24 + block * 100) / 4 + i));
  EXPECT_EQ(*r, expected);

  // One value per 4-byte block equals the contiguous layout.
  const auto one = decode_dat_component(bytes, component("ieeefloat4", 10, 8, 4, 1));
  const auto plain = decode_dat_component(bytes, component("ieeefloat4", 10, 8));
  ASSERT_TRUE(one.ok() && plain.ok());
  EXPECT_EQ(*one, *plain);
}

TEST(DatDecoding, SampleConversion) {
  // 1e300 is beyond the range of float and becomes infinity with its sign kept. The last value
  // exceeds the largest float by less than half a rounding step, so it must not become infinity.
  const double doubles[] = {1e300, -1e300, 0.1, std::numeric_limits<double>::quiet_NaN(), 3.4028235e38};
  std::vector<std::uint8_t> bytes(sizeof doubles);
  std::memcpy(bytes.data(), doubles, sizeof doubles);
  std::vector<float> out;
  decode_dat_samples(bytes, 8, out);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0], std::numeric_limits<float>::infinity());
  EXPECT_EQ(out[1], -std::numeric_limits<float>::infinity());
  EXPECT_EQ(out[2], 0.1f);
  EXPECT_TRUE(std::isnan(out[3]));
  EXPECT_EQ(out[4], std::numeric_limits<float>::max());  // rounds down to the largest float

  // The quiet bit is clear in this pattern and a floating-point conversion could set it, so equal
  // bits show that 4-byte samples pass through unchanged. Comparing as floats would fail, since a
  // NaN is unequal even to itself.
  const std::uint32_t signalling_nan = 0x7FA00001;
  std::vector<std::uint8_t> nan_bytes(4);
  std::memcpy(nan_bytes.data(), &signalling_nan, 4);
  out.clear();
  decode_dat_samples(nan_bytes, 4, out);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(out[0]), signalling_nan);
}

TEST(DatDecoding, PlanNamesTheRunsThatHoldTheValues) {
  using Runs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  struct Case {
    AtfxExternalComponent c;
    Runs runs;  // (offset, bytes) in value order
    std::uint64_t end;
  };
  const Case cases[] = {
      {component("ieeefloat4", 0, 500), {}, 0},
      {component("ieeefloat8", 10, 1000), {{1000, 80}}, 1080},
      {component("ieeefloat4", 25, 0, 100), {{0, 100}}, 100},
      // The worked example: blocks of 20, 20 and 10 values.
      {component("ieeefloat4", 50, 16, 100, 20, 8), {{24, 80}, {124, 80}, {224, 40}}, 264},
  };
  for (const auto& c : cases) {
    // Planning takes a file size and no bytes; 1 MiB is large enough for every row, so only the
    // layout matters.
    const auto plan = plan_dat_component(1 << 20, c.c);
    ASSERT_TRUE(plan.ok()) << plan.error();
    Runs runs;
    plan->for_each_run([&](std::uint64_t offset, std::uint64_t bytes) { runs.emplace_back(offset, bytes); });
    EXPECT_EQ(runs, c.runs);
    // A plan without runs has no last byte, so its end is not compared.
    if (!runs.empty()) {
      EXPECT_EQ(plan->end, c.end);
    }
  }
}

TEST(DatDecoding, Messages) {
  EXPECT_EQ(dat_unreadable_message("/m/a.dat", "/m/a.atfx", "No such file or directory (os error 2)"),
            "Could not read DAT '/m/a.dat' referenced by '/m/a.atfx': No such file or directory (os error 2)");
  EXPECT_EQ(signal_decode_message("APS(Ch1)", "DAT length overflow"), "Signal 'APS(Ch1)': DAT length overflow");
}

}  // namespace
}  // namespace korvane::readers::ci
