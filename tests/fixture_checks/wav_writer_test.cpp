// The WAV fixture writer lays out what the tests of the readers assume.
#include "fixtures/wav_writer.h"

#include <bit>
#include <cstring>

#include <gtest/gtest.h>

#include "core/byte_reader.h"

namespace korvane::testing {
namespace {

std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t off) { return load_le32(b.data() + off); }

TEST(WavWriter, RecordingLayoutAndPadding) {
  Recording r;
  r.channels = {{1.0f, 2.0f}, {3.0f, 4.0f}};
  r.tacho = std::vector<float>{0.0f, 0.9f};
  r.fact_frames = 2;
  r.extra_chunks.push_back({"LIST", {1, 2, 3}});  // odd: one pad byte
  const auto bytes = r.bytes();
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(u32_at(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "fmt ");
  const std::size_t data = static_cast<std::size_t>(r.data_offset());
  EXPECT_EQ(std::string(bytes.begin() + data - 8, bytes.begin() + data - 4), "data");
  EXPECT_EQ(u32_at(bytes, data - 4), 2u * 3u * 4u);
  // Frame 1: 2, 4, then the tachometer 0.9.
  EXPECT_EQ(std::bit_cast<float>(u32_at(bytes, data + 12)), 2.0f);
  EXPECT_EQ(std::bit_cast<float>(u32_at(bytes, data + 16)), 4.0f);
  EXPECT_EQ(std::bit_cast<float>(u32_at(bytes, data + 20)), 0.9f);
  // The "koh_" options carry the tachometer bit; its body is 32 bytes for version 0x44.
  const std::size_t koh = 12 + 8 + 16;
  EXPECT_EQ(std::string(bytes.begin() + koh, bytes.begin() + koh + 4), "koh_");
  EXPECT_EQ(u32_at(bytes, koh + 4), 32u);
  EXPECT_EQ(bytes[koh + 8] & 1, 1);
}

TEST(WavWriter, TachoPulsesEncodePositions) {
  const std::vector<double> pos = {1.25, 4.0};
  const auto t = tacho_pulses(6, pos);
  EXPECT_EQ(t[0], 0.0f);
  EXPECT_FLOAT_EQ(t[1], 0.825f);
  EXPECT_FLOAT_EQ(t[4], 0.8f);
  EXPECT_EQ(regular_positions(10, 0.5, 3.0), (std::vector<double>{0.5, 3.5, 6.5, 9.5}));
}

}  // namespace
}  // namespace korvane::testing
