#include "core/json_writer.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/huge_pages.h"
#include "core/number_format.h"
#include "core/parallel_for.h"
#include "core/text.h"

namespace korvane {

namespace {

char* put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// A number as value() writes it: at most 24 bytes, written within [p, limit).
char* put_number(char* p, const char* limit, double v) {
  if (!std::isfinite(v)) return put(p, "null");
  return put_shortest(p, limit, v);
}

// A float as value_f32() writes it: its own shortest round-trip digits, at most 15 bytes.
char* put_f32(char* p, char* limit, float v) {
  if (!std::isfinite(v)) return put(p, "null");
  return std::to_chars(p, limit, v).ptr;
}

// Appends to `out`, in place and without filling it first, what `write(p, limit)` writes into
// [p, limit) of the `bound` bytes after the text (returning where it ended). Grows as std::string
// does (at least doubling) when the capacity does not hold the bound.
template <typename Write>
void write_in_place(std::string& out, std::size_t bound, Write&& write) {
  const std::size_t at = out.size();
  out.resize_and_overwrite(at + bound, [&](char* data, std::size_t) {
    return static_cast<std::size_t>(write(data + at, data + at + bound) - data);
  });
}

constexpr std::size_t kMaxRowValues = 8;
// Arrays of at least this many numbers (a millisecond or two of formatting: shorter ones lose
// more to waking the helpers than they gain) are formatted side by side when the process may run
// on more than one core, in chunks of rows whose text is at most this long.
constexpr std::size_t kSideBySideNumbers = std::size_t{1} << 16;
constexpr std::size_t kChunkBytes = std::size_t{128} << 10;

// Whether long arrays are formatted side by side, for tests; below 0, by the work's size and the
// cores.
std::atomic<int> g_side_by_side_for_tests{-1};

bool side_by_side(std::size_t numbers) {
  const int forced = g_side_by_side_for_tests.load();
  if (forced >= 0) return forced > 0;
  return numbers >= kSideBySideNumbers && parallel_slots() > 1;
}

}  // namespace

JsonWriter::JsonWriter(size_t reserve) {
  out_.reserve(reserve);
  if (reserve >= kHugePageRoom) advise_huge_pages(out_.data(), out_.capacity());
}

JsonWriter& JsonWriter::begin_object() {
  separate();
  out_ += '{';
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  out_ += '}';
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  separate();
  out_ += '[';
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_ += ']';
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view k) {
  separate();
  append_json_string(out_, k);
  out_ += ':';
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  out_ += "null";
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(double v) {
  separate();
  // 32 bytes of room, where the capacity has them, let the common number be written with stores
  // of fixed size; a writer sized by the bounds still never grows.
  const std::size_t room = std::max(kNumberBound, std::min<std::size_t>(32, out_.capacity() - out_.size()));
  write_in_place(out_, room, [&](char* p, char* limit) { return put_number(p, limit, v); });
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::value_f32(float v) {
  separate();
  write_in_place(out_, kF32Bound, [&](char* p, char* limit) { return put_f32(p, limit, v); });
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::f32_array(std::span<const float> values) {
  separate();
  write_in_place(out_, f32_array_bound(values.size()), [&](char* p, char* limit) {
    *p++ = '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) *p++ = ',';
      p = put_f32(p, limit, values[i]);
    }
    *p++ = ']';
    return p;
  });
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view s) {
  separate();
  append_json_string(out_, s);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::boolean(bool v) {
  separate();
  out_ += v ? "true" : "false";
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::u64(std::uint64_t v) {
  separate();
  append_u64(out_, v);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::i64(std::int64_t v) {
  separate();
  append_i64(out_, v);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
  separate();
  out_ += json;
  need_comma_ = true;
  return *this;
}

// A piece of raw text of a row, kept in 16 bytes when it fits, so that it is written with one
// store of fixed size where the room allows.
struct Piece {
  char text[16] = {};
  std::string_view whole;
  bool fits = false;
  explicit Piece(std::string_view s) : whole(s), fits(s.size() <= sizeof text) {
    if (fits) std::memcpy(text, s.data(), s.size());
  }
  char* put(char* p, const char* limit) const {
    if (fits && limit - p >= static_cast<std::ptrdiff_t>(sizeof text)) {
      std::memcpy(p, text, sizeof text);
      return p + whole.size();
    }
    std::memcpy(p, whole.data(), whole.size());
    return p + whole.size();
  }
};

struct JsonWriter::RowSource {
  RowShape shape;
  RowFill fill;
  const void* source;
  std::vector<Piece> pieces;

  RowSource(RowShape s, RowFill f, const void* src) : shape(s), fill(f), source(src) {
    for (std::string_view piece : shape.pieces) pieces.emplace_back(piece);
  }

  // Writes rows [first, end) at `p`, each but the array's first after a comma, within [p, limit);
  // returns the end.
  char* write(char* p, const char* limit, std::size_t first, std::size_t end) const {
    constexpr std::size_t kBlock = 256;  // rows whose numbers are fetched at once
    double v[kBlock * kMaxRowValues];
    for (std::size_t block = first; block < end; block += kBlock) {
      const std::size_t rows = std::min(kBlock, end - block);
      fill(source, block, rows, v);
      const double* number = v;
      for (std::size_t i = block; i < block + rows; ++i) {
        if (i) *p++ = ',';
        p = pieces[0].put(p, limit);
        for (std::size_t k = 0; k < shape.values; ++k) {
          p = put_number(p, limit, *number++);
          p = pieces[k + 1].put(p, limit);
        }
      }
    }
    return p;
  }
};

JsonWriter& JsonWriter::rows(std::size_t count, RowShape shape, RowFill fill, const void* source) {
  separate();
  out_ += '[';
  const RowSource rows_of{shape, fill, source};
  const std::size_t per_row = shape.bound();
  if (!side_by_side(count * shape.values) || count < 2) {
    write_in_place(out_, count * per_row, [&](char* p, char* limit) { return rows_of.write(p, limit, 0, count); });
  } else {
    const std::size_t rows_per_chunk = std::max<std::size_t>(1, kChunkBytes / per_row);
    const std::size_t chunks = (count + rows_per_chunk - 1) / rows_per_chunk;
    write_in_place(out_, count * per_row, [&](char* p, char* limit) {
      return p + parallel_write_in_order(
                     chunks, rows_per_chunk * per_row, p, limit, [&](std::size_t k, char* at, char* chunk_limit) {
                       const std::size_t first = k * rows_per_chunk;
                       return rows_of.write(at, chunk_limit, first, std::min(count, first + rows_per_chunk));
                     });
    });
  }
  out_ += ']';
  need_comma_ = true;
  return *this;
}

void JsonWriter::set_side_by_side_for_tests(std::optional<bool> on) {
  g_side_by_side_for_tests = on ? static_cast<int>(*on) : -1;
}

JsonWriter& JsonWriter::number_array(std::span<const double> values) {
  static constexpr std::string_view kBare[] = {"", ""};
  const RowFill fill = [](const void* source, std::size_t first, std::size_t count, double* out) {
    const auto& values_of = *static_cast<const std::span<const double>*>(source);
    std::copy_n(values_of.begin() + static_cast<std::ptrdiff_t>(first), count, out);
  };
  return rows(values.size(), RowShape{1, kBare}, fill, &values);
}

JsonWriter& JsonWriter::number_array(std::vector<double>&& values) {
  number_array(std::span<const double>(values));
  std::vector<double>().swap(values);
  return *this;
}

JsonWriter& JsonWriter::string_array(std::span<const std::string> values) {
  begin_array();
  for (const auto& s : values) value(s);
  return end_array();
}

JsonWriter& JsonWriter::string_map(const std::map<std::string, std::string>& m) {
  begin_object();
  for (const auto& [k, v] : m) field(k, v);
  return end_object();
}

std::size_t JsonWriter::string_array_bound(std::span<const std::string> values) {
  std::size_t n = 3;
  for (const std::string& s : values) n += string_bound(s);
  return n;
}

std::size_t JsonWriter::string_map_bound(const std::map<std::string, std::string>& m) {
  std::size_t n = 3;
  for (const auto& [k, v] : m) n += string_bound(k) + string_bound(v);
  return n;
}

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    // Copy the longest run that needs no escaping and is plain ASCII.
    size_t j = i;
    while (j < n) {
      const unsigned char c = static_cast<unsigned char>(s[j]);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++j;
    }
    out.append(s.data() + i, j - i);
    i = j;
    if (i >= n) break;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const size_t len = utf8_sequence_length(s, i);
      if (len == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no valid sequence
        ++i;
      } else {
        out.append(s.data() + i, len);
        i += len;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    ++i;
  }
  out += '"';
}

}  // namespace korvane
