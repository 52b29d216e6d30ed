/*
 * Decodes known byte arrays through span readers, which take an offset and a byte order, and
 * through raw pointer loads, and in builds with KORVANE_CHECKED_READS expects the process to die
 * when a read leaves its span.
 */
#include "core/byte_reader.h"

#include <array>
#include <cstdint>
#include <span>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ByteReader, BothByteOrdersAtAnOffset) {
  // The leading 0xFF would show up in the span reads if the offset were ignored; the loads from
  // b.data() start on it, hence 0x01FF.
  const std::array<std::uint8_t, 9> b = {0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  EXPECT_EQ(read_u16(b, 1, ByteOrder::little), 0x0201);
  EXPECT_EQ(read_u16(b, 1, ByteOrder::big), 0x0102);
  EXPECT_EQ(read_u32(b, 1, ByteOrder::little), 0x04030201u);
  EXPECT_EQ(read_u32(b, 1, ByteOrder::big), 0x01020304u);
  EXPECT_EQ(read_u64(b, 1, ByteOrder::little), 0x0807060504030201ull);
  EXPECT_EQ(read_u64(b, 1, ByteOrder::big), 0x0102030405060708ull);
  EXPECT_EQ(load_le16(b.data()), 0x01FF);
  EXPECT_EQ(load_be32(b.data()), 0xFF010203u);

  // 1.5f is 0x3FC00000, stored low byte first at 0 and high byte first at 4.
  const std::array<std::uint8_t, 12> f = {0x00, 0x00, 0xC0, 0x3F, 0x3F, 0xC0, 0x00, 0x00, 0, 0, 0, 0};
  EXPECT_EQ(read_f32(f, 0, ByteOrder::little), 1.5f);
  EXPECT_EQ(read_f32(f, 4, ByteOrder::big), 1.5f);
  const std::array<std::uint8_t, 8> d = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
  EXPECT_EQ(read_f64(d, 0, ByteOrder::little), 1.5);
}

#ifdef KORVANE_CHECKED_READS
TEST(ByteReaderDeathTest, CheckedBuildsRefuseAReadOutsideItsSpan) {
  const std::array<std::uint8_t, 8> b = {};
  const std::span<const std::uint8_t> s(b);
  EXPECT_EQ(read_u64(s, 0, ByteOrder::big), 0u);
  // A read may end exactly at the span's end: subspan(6) leaves 2 bytes.
  EXPECT_EQ(read_u16(s.subspan(6), 0, ByteOrder::little), 0u);
  EXPECT_DEATH(read_u16(s, 7, ByteOrder::little), "read of 2 bytes at offset 7 outside a span of 8 bytes");
  EXPECT_DEATH(read_u32(s.first(3), 0, ByteOrder::big), "outside a span of 3 bytes");
  EXPECT_DEATH(read_f64(s, 1, ByteOrder::little), "read of 8 bytes at offset 1");
  // SIZE_MAX + 2 wraps to 1, so a check that adds offset and width would pass this read.
  EXPECT_DEATH(read_u16(s, SIZE_MAX, ByteOrder::little), "outside");
}
#endif

}  // namespace
}  // namespace korvane
