#include "readers/rucd_csv.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/file_read.h"
#include "core/line_reader.h"
#include "core/memory_budget.h"
#include "core/number_parse.h"
#include "core/text.h"

namespace korvane::readers {
namespace {

constexpr std::size_t kReadBuffer = 64 * 1024;
constexpr std::size_t kColumnsPerChannel = 10;
constexpr std::size_t kMaxChannels = 3;

std::string read_error(const std::string& description) { return "Не може да се прочете RUCD CSV: " + description; }

// Converts the fields of a trimmed line into `row`; false at the first non-numeric field.
bool parse_row(std::string_view line, std::vector<double>& row) {
  row.clear();
  const char delimiter = line.find(';') != std::string_view::npos ? ';' : ',';
  const char* p = line.data();
  const char* const end = p + line.size();
  for (;;) {
    // The common field, a number alone up to the delimiter, is read where it stands, without a
    // search for the delimiter or trimming.
    double v;
    const char* stop = parse_decimal_prefix(p, end, v);
    if (!stop || (stop != end && *stop != delimiter)) {
      const void* found = std::memchr(p, delimiter, static_cast<std::size_t>(end - p));
      stop = found ? static_cast<const char*>(found) : end;
      const auto parsed = parse_decimal(trim_unicode(std::string_view(p, static_cast<std::size_t>(stop - p))));
      if (!parsed) return false;
      v = *parsed;
    }
    if (!std::isfinite(v)) return false;
    row.push_back(v);
    if (stop == end) return true;
    p = stop + 1;
  }
}

// The common data row read where it stands in the reader's buffer: finite numbers, one
// delimiter between each two, up to the line's end. Sets `row` and returns the bytes that the
// line takes with its line end, or 0 for any other line (which parse_row then reads). Such a line
// needs no trimming, holds ";" exactly when its delimiter is one, is ASCII (so valid UTF-8) and
// shorter than the buffer; and a number that ends where its field does reads as parse_decimal
// reads the field.
std::size_t common_row(std::string_view ahead, std::vector<double>& row) {
  row.clear();
  const char* const begin = ahead.data();
  const char* const end = begin + ahead.size();
  const char* p = begin;
  char delimiter = 0;
  for (;;) {
    double v;
    p = parse_decimal_prefix(p, end, v);
    if (!p || p == end || !std::isfinite(v)) return 0;
    row.push_back(v);
    if (*p == '\r' && end - p >= 2) ++p;
    if (*p == '\n') return static_cast<std::size_t>(p + 1 - begin);
    if (!delimiter && (*p == ';' || *p == ',')) delimiter = *p;
    if (*p != delimiter) return 0;
    ++p;
  }
}

// A row of plain decimals where it stands in the reader's buffer: each field an optional "-",
// digits and an optional fraction, no exponent and short enough to be finite, laid out as
// common_row reads it. Sets `fields` and returns the bytes that the line takes with its line end,
// or 0 for any other line. Once no values are kept, such a row is only counted: parse_row would
// read it as that many finite numbers.
std::size_t plain_row(std::string_view ahead, std::size_t& fields) {
  constexpr std::ptrdiff_t kFiniteLength = 300;  // fewer digits than the largest double's 309
  const char* const begin = ahead.data();
  const char* const end = begin + ahead.size();
  const char* p = begin;
  const auto digits = [&] {
    const char* const from = p;
    while (p < end && *p >= '0' && *p <= '9') ++p;
    return p != from;
  };
  char delimiter = 0;
  fields = 0;
  for (;;) {
    const char* const field = p;
    if (p < end && *p == '-') ++p;
    if (!digits()) return 0;
    if (p < end && *p == '.' && (++p, !digits())) return 0;
    if (p == end || p - field > kFiniteLength) return 0;
    ++fields;
    if (*p == '\r' && end - p >= 2) ++p;
    if (*p == '\n') return static_cast<std::size_t>(p + 1 - begin);
    if (!delimiter && (*p == ';' || *p == ',')) delimiter = *p;
    if (*p != delimiter) return 0;
    ++p;
  }
}

// After a table error only a read failure can change the outcome: the complete lines of `ahead`
// when they are surely readable (ASCII, so valid UTF-8, and shorter than the buffer); how many
// bytes they take, or 0.
std::size_t readable_lines(std::string_view ahead) {
  const void* last = ahead.empty() ? nullptr : ::memrchr(ahead.data(), '\n', ahead.size());
  if (!last) return 0;
  const auto n = static_cast<std::size_t>(static_cast<const char*>(last) - ahead.data()) + 1;
  return is_ascii(ahead.substr(0, n)) ? n : 0;
}

std::string width_error(std::uint64_t line_number, std::size_t width, std::size_t table_width) {
  return "RUCD CSV: ред " + std::to_string(line_number) + " има " + std::to_string(width) + " колони, очакват се " +
         std::to_string(table_width) + ".";
}

bool is_table_width(std::size_t m) {
  return m >= 1 + kColumnsPerChannel && (m - 1) % kColumnsPerChannel == 0 &&
         (m - 1) / kColumnsPerChannel <= kMaxChannels;
}

struct Scan {
  std::size_t width = 0;                     // field count of the first data row; 0 when there is none
  std::vector<std::vector<double>> columns;  // kept only when asked and for a width that can be a table
};

// Reads the file's lines up to the table's checks after the last line. Without `keep`, a first
// data row whose width cannot begin a table ends the scan: such a file never reads as a table.
// With it, such a row ends the keeping of values, and the rest is read only for the message.
Result<Scan> scan_table(const std::string& path, bool keep) {
  auto file = open_regular_file(path);
  if (!file.ok()) return fail(read_error(file.error()));
  LineReader lines(file->fd(), kReadBuffer, LineBytes::text);

  // A table error ends the table, but the rest of the file is still read: a file that cannot be
  // read whole, or is not UTF-8 anywhere, fails with the read message first.
  std::optional<std::string> table_error;
  Scan scan;
  std::vector<double> row;
  std::uint64_t line_number = 0;
  std::size_t row_bytes = 0;  // of the last line read, its line end counted as one byte
  std::string_view line;
  for (;;) {
    if (table_error) {
      if (const std::size_t n = readable_lines(lines.buffered())) {
        lines.consume(n);
      } else if (!lines.next(line)) {
        break;
      }
      continue;
    }
    std::size_t fields = 0;
    if (scan.width != 0 && scan.columns.empty()) {
      // Past a first row that begins no table: rows are only counted.
      if (const std::size_t n = plain_row(lines.buffered(), fields)) {
        lines.consume(n);
        ++line_number;
        if (fields != scan.width) table_error = width_error(line_number, fields, scan.width);
        continue;
      }
    }
    if (const std::size_t n = common_row(lines.buffered(), row)) {
      lines.consume(n);
      row_bytes = n;
      ++line_number;
    } else {
      if (!lines.next(line)) break;
      row_bytes = line.size() + 1;
      ++line_number;
      const std::string_view trimmed = trim_unicode(line);
      if (trimmed.empty()) continue;
      if (!parse_row(trimmed, row)) {
        if (scan.width == 0) continue;  // titles, headers and units before the table
        table_error =
            "RUCD CSV: нечислова стойност на ред " + std::to_string(line_number) + " след началото на данните.";
        continue;
      }
    }
    if (scan.width == 0) {
      scan.width = row.size();
      if (!is_table_width(scan.width) && !keep) return scan;
      if (is_table_width(scan.width) && keep) {
        scan.columns.resize(scan.width);
        // Room for as many rows as the file holds at this row's length, so that the columns
        // never move as they grow (unwritten room costs no memory); a table of shorter rows
        // grows past it as usual.
        const std::uint64_t rows = file->size() / row_bytes + 1;
        if (check_fits_in_memory(rows * scan.width * sizeof(double)).ok()) {
          for (auto& column : scan.columns) column.reserve(static_cast<std::size_t>(rows));
        }
      }
    } else if (row.size() != scan.width) {
      table_error = width_error(line_number, row.size(), scan.width);
      continue;
    }
    for (std::size_t c = 0; c < scan.columns.size(); ++c) scan.columns[c].push_back(row[c]);
  }
  if (lines.failed()) return fail(read_error(lines.error()));
  if (table_error) return fail(*table_error);
  return scan;
}

}  // namespace

bool is_rucd_csv(const std::string& path) {
  const auto scan = scan_table(path, /*keep=*/false);
  return scan.ok() && is_table_width(scan->width);
}

Result<RucdTable> parse_rucd_csv(const std::string& path) {
  KORVANE_TRY(Scan scan, scan_table(path, /*keep=*/true));
  const std::size_t width = scan.width;
  auto& columns = scan.columns;
  if (width == 0) return fail("RUCD CSV: няма числови данни.");
  if (width < 1 + kColumnsPerChannel || (width - 1) % kColumnsPerChannel != 0) {
    return fail("Файлът не изглежда като RUCD CSV: " + std::to_string(width) +
                " колони. Очаква се 1 + 10 × брой_канали.");
  }
  const std::size_t n = (width - 1) / kColumnsPerChannel;
  if (n > kMaxChannels) {
    return fail("RUCD CSV: открити са " + std::to_string(n) + " канала; спецификацията описва 1..3.");
  }

  RucdTable table;
  table.rpm = std::move(columns[0]);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t base = 1 + kColumnsPerChannel * i;
    RucdChannel ch;
    ch.id = "ch" + std::to_string(i + 1);
    ch.name = "Channel " + std::to_string(i + 1);
    ch.overall.amplitude = std::move(columns[base]);
    ch.overall.phase = std::move(columns[base + 1]);
    for (std::uint8_t r = 1; r <= 4; ++r) {
      RucdOrder o;
      o.order = r;
      o.amplitude = std::move(columns[base + 2u * r]);
      o.phase = std::move(columns[base + 2u * r + 1]);
      ch.orders.push_back(std::move(o));
    }
    table.channels.push_back(std::move(ch));
  }
  return table;
}

namespace {

// `Channel` is const RucdChannel, or RucdChannel to give its series up as they are written.
template <typename Channel>
void write_channel(JsonWriter& w, Channel& channel) {
  w.begin_object();
  w.field("id", channel.id);
  w.field("name", channel.name);
  w.key("overall").begin_object();
  w.key("amplitude").number_array(series_of(channel.overall.amplitude));
  w.key("phase").number_array(series_of(channel.overall.phase));
  w.end_object();
  w.key("orders").begin_array();
  for (auto& o : channel.orders) {
    w.begin_object();
    w.field("order", o.order);
    w.key("amplitude").number_array(series_of(o.amplitude));
    w.key("phase").number_array(series_of(o.phase));
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

}  // namespace

void write_json(JsonWriter& w, const RucdChannel& channel) { write_channel(w, channel); }
void write_json(JsonWriter& w, RucdChannel&& channel) { write_channel(w, channel); }

std::size_t rucd_channel_json_bound(const RucdChannel& channel) {
  using W = JsonWriter;
  // The keys and the order numbers fit in the constant.
  std::size_t bound = 512 + W::string_bound(channel.id) + W::string_bound(channel.name) +
                      W::number_array_bound(channel.overall.amplitude.size()) +
                      W::number_array_bound(channel.overall.phase.size());
  for (const RucdOrder& o : channel.orders)
    bound += 64 + W::number_array_bound(o.amplitude.size()) + W::number_array_bound(o.phase.size());
  return bound;
}

}  // namespace korvane::readers
