// Streaming JSON writer: compact text in the order the caller writes it (records declare their
// key order by writing it), shortest round-trip doubles, NaN and infinities as null, exact 64-bit
// integers, standard string escaping (non-ASCII kept as UTF-8; invalid UTF-8 becomes U+FFFD),
// raw splices of pre-written JSON, and large number arrays without building a document.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class JsonWriter {
 public:
  JsonWriter() = default;
  explicit JsonWriter(size_t reserve) { out_.reserve(reserve); }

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
  // Splices one complete JSON value written elsewhere.
  JsonWriter& raw(std::string_view json);

  JsonWriter& number_array(std::span<const double> values);
  JsonWriter& string_array(std::span<const std::string> values);
  // An object of string values in the map's key order (ascending UTF-8 bytes).
  JsonWriter& string_map(const std::map<std::string, std::string>& m);

  template <typename T>
  JsonWriter& field(std::string_view k, const T& v) {
    key(k);
    return value(v);
  }

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void separate() {
    if (need_comma_) out_ += ',';
  }
  void append_string(std::string_view s);

  std::string out_;
  bool need_comma_ = false;
};

// Writes `s` as a JSON string literal (with the quotes) to `out`.
void append_json_string(std::string& out, std::string_view s);

}  // namespace korvane
