// Streaming JSON writer: compact text in the order the caller writes it (records declare their
// key order by writing it), shortest round-trip doubles, NaN and infinities as null, exact 64-bit
// integers, standard string escaping (non-ASCII kept as UTF-8; invalid UTF-8 becomes U+FFFD),
// raw splices of pre-written JSON, and large number arrays and arrays of number records (a list of
// points) written straight into the buffer, without building a document.
//
// Every value is written in place at the end of the text, never into a buffer filled first nor
// through a copy of its own. Large replies are sized up front from the bounds below (a record's
// writer adds up what it will write), so that the buffer never regrows: capacity that is reserved
// but never written costs no memory.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace korvane {

class JsonWriter {
 public:
  JsonWriter() = default;
  // A writer with room for `reserve` bytes; a large room is backed by huge pages where the system
  // offers them, so that writing it takes a few page faults instead of one per 4 KiB.
  explicit JsonWriter(size_t reserve);

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view k);

  JsonWriter& null();
  JsonWriter& value(double v);
  JsonWriter& value(std::string_view s);
  JsonWriter& value(const char* s) { return value(std::string_view(s)); }
  JsonWriter& value(const std::string& s) { return value(std::string_view(s)); }
  // A float in its own shortest round-trip digits (0.1f as 0.1), not as the double it widens to;
  // not finite: null.
  JsonWriter& value_f32(float v);
  template <std::integral T>
  JsonWriter& value(T v) {
    if constexpr (std::same_as<T, bool>) {
      return boolean(v);
    } else if constexpr (std::is_signed_v<T>) {
      return i64(static_cast<std::int64_t>(v));
    } else {
      return u64(static_cast<std::uint64_t>(v));
    }
  }
  template <typename T>
  JsonWriter& value(const std::optional<T>& v) {
    if (!v) return null();
    return value(*v);
  }
  JsonWriter& boolean(bool v);
  JsonWriter& u64(std::uint64_t v);
  JsonWriter& i64(std::int64_t v);
  // Splices one complete JSON value written elsewhere; inside an object, after a member, also
  // further members written elsewhere (a writer's text that began with a key).
  JsonWriter& raw(std::string_view json);

  JsonWriter& number_array(std::span<const double> values);
  // The same, giving the values' storage up as soon as they are written: a record written as it
  // is given up never holds a series and its text at once.
  JsonWriter& number_array(std::vector<double>&& values);
  // Floats as value_f32 writes them.
  JsonWriter& f32_array(std::span<const float> values);
  // An array of `count` rows of N numbers; row i, the N values of `row(i)`, is written between the
  // N + 1 pieces of raw text, as {"frequency": 1 ,"amplitude": 2 } or [ 1 , 2 ]. The pieces are
  // the caller's own valid JSON text (constant keys and punctuation), written as they stand.
  // A long array is formatted by several threads at once when the process may run on more than
  // one core: `row` must be safe to call so.
  template <std::size_t N, typename Row>
  JsonWriter& number_rows(std::size_t count, const std::array<std::string_view, N + 1>& pieces, const Row& row) {
    static_assert(N >= 1 && N <= 8, "rows of one to eight numbers");
    const RowFill fill = [](const void* source, std::size_t first, std::size_t n, double* out) {
      const Row& row_of = *static_cast<const Row*>(source);
      for (std::size_t i = first; i < first + n; ++i) {
        const std::array<double, N> v = row_of(i);
        out = std::copy(v.begin(), v.end(), out);
      }
    };
    return rows(count, RowShape{N, pieces}, fill, &row);
  }
  JsonWriter& string_array(std::span<const std::string> values);
  // An object of string values in the map's key order (ascending UTF-8 bytes).
  JsonWriter& string_map(const std::map<std::string, std::string>& m);

  template <typename T>
  JsonWriter& field(std::string_view k, const T& v) {
    key(k);
    return value(v);
  }

  // For tests: whether long arrays are formatted side by side on several threads whatever their
  // length (none given: by their length and the cores the process may run on, the default).
  static void set_side_by_side_for_tests(std::optional<bool> on);

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

  // Upper bounds of what the calls above write, separators included, for sizing a writer.
  static constexpr std::size_t kNumberBound = 25;  // the longest shortest double or 64-bit integer, a comma
  static constexpr std::size_t number_array_bound(std::size_t count) { return 3 + count * kNumberBound; }
  static constexpr std::size_t kF32Bound = 16;  // the longest shortest float, a comma
  static constexpr std::size_t f32_array_bound(std::size_t count) { return 3 + count * kF32Bound; }
  // Every byte escaped as \u00XX at worst, the quotes and a separator.
  static constexpr std::size_t string_bound(std::string_view s) { return 3 + 6 * s.size(); }
  static std::size_t string_array_bound(std::span<const std::string> values);
  static std::size_t string_map_bound(const std::map<std::string, std::string>& m);
  template <std::size_t N>
  static constexpr std::size_t number_rows_bound(std::size_t count, const std::array<std::string_view, N + 1>& pieces) {
    return 3 + count * RowShape{N, pieces}.bound();
  }

 private:
  void separate() {
    if (need_comma_) out_ += ',';
  }
  void append_string(std::string_view s);

  // Rows of `values` numbers between values + 1 pieces of raw text; `fill` gives a row's numbers.
  struct RowShape {
    std::size_t values;
    std::span<const std::string_view> pieces;
    constexpr std::size_t bound() const {  // a comma, the numbers, the pieces
      std::size_t n = 1 + values * (kNumberBound - 1);
      for (std::string_view piece : pieces) n += piece.size();
      return n;
    }
  };
  // Fills `out` with the numbers of rows [first, first + count), row after row.
  using RowFill = void (*)(const void* source, std::size_t first, std::size_t count, double* out);
  struct RowSource;
  JsonWriter& rows(std::size_t count, RowShape shape, RowFill fill, const void* source);

  std::string out_;
  bool need_comma_ = false;
};

// A record's series as number_array takes it: given up when the record is (`V` not const), else
// read where it is. For writers of records that serve both ways.
template <typename V>
decltype(auto) series_of(V& values) {
  if constexpr (std::is_const_v<V>) {
    return std::span<const double>(values);
  } else {
    return std::move(values);
  }
}

// Writes `s` as a JSON string literal (with the quotes) to `out`.
void append_json_string(std::string& out, std::string_view s);

}  // namespace korvane
