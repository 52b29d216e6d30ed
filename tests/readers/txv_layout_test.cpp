/*
 * Checks how the fixed-position fields of the parameter block are decoded and interpreted. Packed
 * date and time words are turned into text or refused, and whole parameter blocks are decoded in
 * both byte orders with equal results. The last test fills a parameter structure by hand to see
 * which configuration and physical channel a data slot resolves to.
 */
#include "readers/txv/txv_layout.h"

#include <gtest/gtest.h>

#include "fixtures/txv_writer.h"

namespace korvane::readers::txv {
namespace {

using korvane::testing::TxvByteOrder;

TEST(TxvLayout, PackedDateAndTime) {
  struct Case {
    std::uint16_t date, time;
    std::optional<std::string> text;
  };
  // The date word holds the year since 2000 in bits 10-15 (20), the month in bits 6-9 (6) and the
  // day in bits 1-5 (18). The time word holds the low four hour bits in bits 12-15 (2), the minute
  // in bits 6-11 (40) and the second in bits 0-5 (30). Setting date bit 0 adds 16 to the hour,
  // which makes 18.
  const std::uint16_t d = 0x51A4, t = 0x2A1E;  // 2020-06-18, 02:40:30
  const Case cases[] = {
      {d, t, "2020-06-18 02:40:30"},
      {d | 1, t, "2020-06-18 18:40:30"},                          // date bit 0 is the hour's bit 4
      {0xFC00 | (2 << 6) | (31 << 1), 0, "2063-02-31 00:00:00"},  // day not checked against the month
      {d & ~(15 << 6), t, std::nullopt},                          // month 0
      {(d & ~(15 << 6)) | (13 << 6), t, std::nullopt},
      {(d & ~(15 << 6)) | (15 << 6), t, std::nullopt},
      {d & ~(31 << 1), t, std::nullopt},                // day 0
      {d, (t & ~(63 << 6)) | (60 << 6), std::nullopt},  // minute 60
      {d, (t & ~63) | 63, std::nullopt},                // second 63
      {d | 1, (8 << 12), std::nullopt},                 // hour 24
      {d | 1, (7 << 12) | (59 << 6) | 59, "2020-06-18 23:59:59"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_packed_date_time(c.date, c.time), c.text) << c.date << " " << c.time;
}

// The integers chosen here read differently when their bytes are reversed, so a forgotten or
// doubled swap shows. The floats are exact in binary and can be compared with plain equality.
TEST(TxvLayout, BigEndianSwapsEveryFieldButTheDateAndTime) {
  for (TxvByteOrder order : {TxvByteOrder::little, TxvByteOrder::big}) {
    auto desc = korvane::testing::txv_spectrum_spec();
    desc.byteOrder = order;
    desc.serialNumber = 0x01020304;
    desc.time = {0x51A4, 0x2A1E};
    desc.dF = 2.5f;
    desc.LPFw = 0x0102;
    desc.deviceCrc = 0xBEEF;
    desc.configurations[2].sensitivity = -7.25f;
    desc.configurations[1].storedRms = 0.125f;
    desc.extendedMapping = true;
    desc.buffers[0].physicalChannel = 2;
    const auto bytes = build_txv_file(desc);
    // The decoder expects the parameter block itself, so the header in front of it is cut off
    // first.
    const auto p = decode_txv_parameters(std::span(bytes).subspan(kHeaderBytes),
                                         order == TxvByteOrder::big ? ByteOrder::big : ByteOrder::little);
    EXPECT_EQ(p.serialNumber, 0x01020304u);
    EXPECT_EQ(p.date, 0x51A4);
    EXPECT_EQ(p.time, 0x2A1E);
    EXPECT_EQ(p.dF, 2.5f);
    EXPECT_EQ(p.LPFw, 0x0102);
    EXPECT_EQ(p.deviceCrc, 0xBEEF);
    EXPECT_EQ(p.sensitivity[2], -7.25f);
    EXPECT_EQ(p.storedRms[1], 0.125f);
    EXPECT_EQ(p.mappingMarker, kExtendedMappingMarker);
    EXPECT_EQ(p.physicalChannel[0], 2);
    // These last three values come from the unchanged description, not from the lines above.
    EXPECT_EQ(p.pwr2, 8);
    EXPECT_EQ(p.averaging, 3);
    EXPECT_EQ(p.vendor, 7);
  }
}

// A configuration byte that names no configuration falls back to the slot's own index: byte 3
// gives configuration 0 in slot 0 and 1 in slot 1. The physical channel is resolved separately and
// keeps the raw byte, so it is 3 in both cases.
TEST(TxvLayout, SlotConfigurationAndPhysicalChannel) {
  struct Case {
    bool marker;
    std::uint16_t word;
    std::uint8_t configuration;
    std::size_t slot;
    std::size_t expect_config;
    std::uint32_t expect_physical;
  };
  const Case cases[] = {
      {true, 2, 0, 0, 0, 2},   // mapped word
      {true, 7, 5, 0, 0, 5},   // word above 3 falls back to the stored configuration byte
      {false, 2, 1, 0, 1, 1},  // without the marker the configuration byte
      {false, 0, 3, 1, 1, 3},  // configuration byte 3 selects configuration 1 for slot 2, channel stays 3
      {false, 0, 3, 0, 0, 3},
  };
  for (const auto& c : cases) {
    TxvParameters p;
    p.mappingMarker = c.marker ? kExtendedMappingMarker : 0;
    p.physicalChannel[c.slot] = c.word;
    p.configuration[c.slot] = c.configuration;
    EXPECT_EQ(p.slot_configuration(c.slot), c.expect_config);
    EXPECT_EQ(p.slot_physical_channel(c.slot), c.expect_physical);
  }
}

}  // namespace
}  // namespace korvane::readers::txv
