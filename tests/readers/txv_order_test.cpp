/*
 * Checks the order in which gathered channels are presented and the reading of the physical
 * channel number it depends on. A helper builds channels with just an identifier, a type and an
 * optional number, and the tests sort lists of them in place. Time comes first, then spectrum,
 * then other types, and numbers and identifiers settle the rest. The last test collects the
 * distinct channel numbers of a list.
 */
#include "readers/txv/txv_order.h"

#include <gtest/gtest.h>

namespace korvane::readers::txv {
namespace {

// No number means the metadata key is left out, not stored empty.
MeasurementChannel channel(std::string id, std::string type, std::optional<std::string> physical) {
  MeasurementChannel c;
  c.id = std::move(id);
  c.dataType = std::move(type);
  if (physical) c.metadata["physicalChannel"] = *physical;
  return c;
}

// The whole text must be a positive decimal number, with an optional plus and leading zeros
// allowed but no surrounding spaces. The largest 64-bit value is accepted, and one more is refused
// instead of wrapping to 0.
TEST(TxvOrder, PhysicalChannelNumber) {
  struct Case {
    std::optional<std::string> text;
    std::optional<std::uint64_t> number;
  };
  const Case cases[] = {
      {"2", 2},
      {"+2", 2},
      {"02", 2},
      {"18446744073709551615", UINT64_MAX},
      {" 2", {}},
      {"2 ", {}},
      {"-2", {}},
      {"0", {}},
      {"+", {}},
      {"", {}},
      {"2a", {}},
      {"20000000000000000000", {}},
      {"18446744073709551616", {}},
      {std::nullopt, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(channel_physical_number(channel("a", "time", c.text)), c.number) << c.text.value_or("(absent)");
}

// Numbers are compared as values, so "+2" sorts as 2. The two entries of the third kind share
// number 1, which leaves their identifiers to put "a" before "z-other".
TEST(TxvOrder, OrdersByKindThenNumberThenIdentifier) {
  std::vector<MeasurementChannel> channels{
      channel("z-other", "Time", "1"),  // other case: a third kind
      channel("ch1-spectrum-data2", "spectrum", "1"),
      channel("no-number", "spectrum", std::nullopt),  // after every numbered spectrum
      channel("ch1-spectrum-data1", "spectrum", "1"),
      channel("ch3-time-data1", "time", "3"),  // time before spectra, whatever its number
      channel("ch2-spectrum-data1", "spectrum", "+2"),
      channel("a", "spectrum ", "1"),   // trailing space: a third kind
      channel("ch1", "spectrum", "1"),  // a prefix of a longer id comes first
  };
  order_measurement_channels(channels);
  std::vector<std::string> ids;
  for (const auto& c : channels) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"ch3-time-data1", "ch1", "ch1-spectrum-data1", "ch1-spectrum-data2",
                                           "ch2-spectrum-data1", "no-number", "a", "z-other"}));
}

TEST(TxvOrder, EqualChannelsKeepTheirGatheredOrder) {
  std::vector<MeasurementChannel> channels;
  for (int i = 0; i < 6; ++i) {
    auto c = channel("same", "spectrum", "1");
    c.name = std::to_string(i);
    channels.push_back(c);
  }
  // Placing the time channel in the middle forces the sort to move elements, so stability is
  // really exercised. An already ordered list could pass with an unstable sort.
  channels.insert(channels.begin() + 3, channel("same", "time", "1"));
  order_measurement_channels(channels);
  EXPECT_EQ(channels[0].dataType, "time");
  // The time channel now occupies index 0, so the spectra start one place later.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(channels[static_cast<std::size_t>(i) + 1].name, std::to_string(i));
}

TEST(TxvOrder, CollectsDistinctNumbersAscending) {
  const std::vector<MeasurementChannel> channels{channel("a", "time", "4"), channel("b", "time", "2"),
                                                 channel("c", "spectrum", "2"), channel("d", "time", std::nullopt)};
  // Channel 2 occurs under two signal types but is listed once, and the channel without a number
  // adds nothing.
  EXPECT_EQ(physical_channel_numbers(channels), (std::vector<std::uint64_t>{2, 4}));
  EXPECT_TRUE(physical_channel_numbers({}).empty());
}

}  // namespace
}  // namespace korvane::readers::txv
