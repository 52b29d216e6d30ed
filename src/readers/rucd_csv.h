// The table of a RUCD (run-up/coast-down) pair: one row per speed step, the rotation speed and,
// for each of one to three vibration channels, ten columns (overall amplitude and phase, then
// amplitude and phase of orders 1 to 4). Lines before the first all-numeric row are passed over;
// after it, anything that breaks the table fails with the line's number. A file that is no text
// (core/text_file.h) fails as an unreadable one, where it shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/json_writer.h"
#include "core/result.h"

namespace korvane::readers {

struct RucdOverall {
  std::vector<double> amplitude;
  std::vector<double> phase;
};

struct RucdOrder {
  std::uint8_t order = 0;  // 1 to 4
  std::vector<double> amplitude;
  std::vector<double> phase;
};

struct RucdChannel {
  std::string id;    // "ch1" …
  std::string name;  // "Channel 1" …
  RucdOverall overall;
  std::vector<RucdOrder> orders;  // orders 1, 2, 3, 4
};

struct RucdTable {
  std::vector<double> rpm;
  std::vector<RucdChannel> channels;
};

Result<RucdTable> parse_rucd_csv(const std::string& path);
// Whether parse_rucd_csv succeeds, learnt without keeping the table: a file whose first data row
// cannot begin a table is not read further.
bool is_rucd_csv(const std::string& path);

void write_json(JsonWriter& w, const RucdChannel& channel);
// The same, giving each series up as soon as it is written.
void write_json(JsonWriter& w, RucdChannel&& channel);
// An upper bound of the bytes the channel's JSON takes, for sizing a reply's writer.
std::size_t rucd_channel_json_bound(const RucdChannel& channel);

}  // namespace korvane::readers
