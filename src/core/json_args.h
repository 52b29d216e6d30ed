// Reading command arguments from JSON over simdjson.
//
// The inner errors are the JSON reader's own texts:
//   "invalid type: {found}, expected {what}" / "invalid value: {found}, expected {what}"
// where {found} is "integer `5`", "floating point `5.0`", "boolean `true`", "string \"x\"",
// "null", "sequence" or "map". `Args` wraps every failure of one key as
//   "invalid args `{key}` for command `{command}`: {inner}".
// Settings records (core/settings_fields.h) decode from an object by field names or an array in
// declared order, with defaults for whatever is absent.
// A large array of byte values in the argument object is decoded straight into its bytes, not
// into the JSON tree (the content of a saved file: several bytes of text per byte); any other
// large array is left out of the tree, read straight into its doubles when a key asks for numbers
// and it holds only numbers and nulls (a spectrum), else read into a tree of its own when a key
// asks for it as other than bytes.
// A member whose value the reader cannot read (a number beyond an f64, text that is no UTF-8,
// nesting deeper than 128 levels) fails its own key alone, with what failed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <simdjson.h>

#include "core/json_writer.h"
#include "core/result.h"
#include "core/settings_fields.h"

namespace korvane {

using JsonValue = simdjson::dom::element;

std::string describe_json_value(const JsonValue& v);
std::string invalid_type(const JsonValue& v, std::string_view expected);
std::string invalid_value(const JsonValue& v, std::string_view expected);
// A string as the JSON reader quotes it in messages (double quotes, backslash escapes).
std::string debug_quote(std::string_view s);

Result<std::string> decode_string(const JsonValue& v);
Result<double> decode_f64(const JsonValue& v);
Result<bool> decode_bool(const JsonValue& v);
// Unsigned integers of the given bit width; `name` is the expected-type word ("u64", "usize").
Result<std::uint64_t> decode_unsigned(const JsonValue& v, std::uint64_t max, std::string_view name);
// A null element is NaN (the replies write numbers that are not finite as null); a null
// number anywhere else is refused.
Result<std::vector<double>> decode_f64_array(const JsonValue& v);
Result<std::vector<std::uint8_t>> decode_u8_array(const JsonValue& v);
Result<std::vector<std::uint16_t>> decode_u16_array(const JsonValue& v);
// "__CHANNEL__:{u32}" → the channel number.
Result<std::uint32_t> decode_channel_id(const JsonValue& v);

namespace detail {
template <class S>
Result<void> decode_settings_field(const JsonValue& v, const SettingsField<S>& f, S& out) {
  return std::visit(
      [&](auto member) -> Result<void> {
        using T = std::remove_reference_t<decltype(out.*member)>;
        if constexpr (std::is_same_v<T, double>) {
          KORVANE_TRY(out.*member, decode_f64(v));
        } else if constexpr (std::is_same_v<T, bool>) {
          KORVANE_TRY(out.*member, decode_bool(v));
        } else {
          static constexpr std::string_view kNames[] = {"u8", "u16", "u32", "u64"};
          constexpr int idx = sizeof(T) == 1 ? 0 : sizeof(T) == 2 ? 1 : sizeof(T) == 4 ? 2 : 3;
          std::string_view name = f.type_name.empty() ? kNames[idx] : f.type_name;
          KORVANE_TRY(std::uint64_t x, decode_unsigned(v, static_cast<std::uint64_t>(T(~T(0))), name));
          out.*member = static_cast<T>(x);
        }
        return {};
      },
      f.member);
}
}  // namespace detail

// Decodes a settings record: an object by field names (other members ignored, a field twice
// refused with "duplicate field `{}`"), or an array of the fields in declared order (missing
// trailing values take their defaults, extra values refused). Absent fields keep `defaults`.
template <class S, size_t N>
Result<S> decode_settings(const JsonValue& v, std::string_view record_name, const SettingsField<S> (&fields)[N],
                          S defaults) {
  S out = defaults;
  simdjson::dom::object obj;
  simdjson::dom::array arr;
  if (v.get(obj) == simdjson::SUCCESS) {
    bool seen[N] = {};
    for (auto member : obj) {
      for (size_t i = 0; i < N; ++i) {
        if (member.key != fields[i].name) continue;
        if (seen[i]) return fail("duplicate field `" + std::string(fields[i].name) + "`");
        seen[i] = true;
        KORVANE_TRY_VOID(detail::decode_settings_field(member.value, fields[i], out));
        break;
      }
    }
    return out;
  }
  if (v.get(arr) == simdjson::SUCCESS) {
    size_t i = 0;
    for (auto element : arr) {
      if (i < N) KORVANE_TRY_VOID(detail::decode_settings_field(element, fields[i], out));
      ++i;
    }
    if (i > N) return fail("invalid length " + std::to_string(i) + ", expected fewer elements in array");
    return out;
  }
  return fail(invalid_type(v, "struct " + std::string(record_name)));
}

// The argument object of one command request.
class Args {
 public:
  // Parses `json` (the request body). A body that cannot be parsed fails every key that is read.
  Args(std::string_view command, std::string_view json);
  Args(std::string_view command, const char* json) : Args(command, std::string_view(json)) {}
  // The same, holding the body: what the Args keeps of it (a large array left out of the tree)
  // is not copied.
  Args(std::string_view command, std::string&& json);
  // The same for a body known to be well-formed JSON (the transport's scan of the request read
  // it whole): its long runs of numbers are not checked again.
  struct WellFormed {};
  Args(std::string_view command, std::string&& json, WellFormed);
  // A request whose body is raw bytes: every keyed argument fails.
  struct RawBytes {};
  Args(std::string_view command, RawBytes) : command_(command), bytes_(true) {}

  ~Args();
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;

  std::string_view command() const { return command_; }

  Result<std::string> text(std::string_view key);
  Result<std::optional<std::string>> optional_text(std::string_view key);
  Result<std::uint64_t> count(std::string_view key);
  Result<std::uint32_t> count32(std::string_view key);
  Result<std::optional<std::uint32_t>> optional_count32(std::string_view key);
  Result<double> number(std::string_view key);
  Result<std::optional<double>> optional_number(std::string_view key);
  Result<bool> boolean(std::string_view key);
  Result<std::vector<double>> number_array(std::string_view key);
  Result<std::vector<std::uint8_t>> byte_array(std::string_view key);
  // The same, handing over the bytes of an array decoded beside the tree without a copy: for the
  // one decoder of a key (read again, such a key holds no bytes).
  Result<std::vector<std::uint8_t>> take_byte_array(std::string_view key);
  Result<std::optional<std::vector<std::uint16_t>>> optional_u16_array(std::string_view key);
  Result<std::uint32_t> channel(std::string_view key);
  Result<std::optional<std::uint32_t>> optional_channel(std::string_view key);

  template <class S, size_t N>
  Result<std::optional<S>> optional_settings(std::string_view key, std::string_view record_name,
                                             const SettingsField<S> (&fields)[N], S defaults) {
    return optional(key, [&](const JsonValue& v) { return decode_settings(v, record_name, fields, defaults); });
  }

  // Generic forms: `decode` maps a present value to Result<T> with the inner error text.
  template <typename F>
  auto required(std::string_view key, F&& decode) -> decltype(decode(std::declval<const JsonValue&>())) {
    using R = decltype(decode(std::declval<const JsonValue&>()));
    auto found = lookup(key, false);
    if (!found.ok()) return std::move(found).take_failure();
    R r = decode(**found);
    if (!r.ok()) return fail(wrap(key, r.error()));
    return r;
  }

  template <typename F>
  auto optional(std::string_view key, F&& decode)
      -> Result<std::optional<std::remove_cvref_t<decltype(decode(std::declval<const JsonValue&>()).value())>>> {
    using T = std::remove_cvref_t<decltype(decode(std::declval<const JsonValue&>()).value())>;
    auto found = lookup(key, true);
    if (!found.ok()) return std::move(found).take_failure();
    if (!found->has_value() || (**found).is_null()) return std::optional<T>();
    auto r = decode(**found);
    if (!r.ok()) return fail(wrap(key, r.error()));
    return std::optional<T>(std::move(r).value());
  }

  std::string wrap(std::string_view key, std::string_view inner) const;

 private:
  // Reads `json` (`body_` or a text the caller holds) into the tree.
  void parse(std::string_view json, bool well_formed);

  // Finds `key` (the last member of that name); fails with the full error text when it cannot be
  // read; an absent optional key gives none. `as_bytes`: for the byte decoder, which a large array
  // left out of the tree fails by its stand-in.
  Result<std::optional<JsonValue>> lookup(std::string_view key, bool optional, bool as_bytes = false);
  // The byte decoder on the tree's value of `key`, which a large array left out of it fails by its
  // stand-in.
  Result<std::vector<std::uint8_t>> bytes_from_tree(std::string_view key);
  // The bytes of the member `key` (the last of that name) when it is an array taken out of the tree.
  std::vector<std::uint8_t>* taken_bytes(std::string_view key);
  // The position among the root's members of the last member named `key`.
  std::optional<std::size_t> member_position(std::string_view key) const;

  std::string command_;
  // The parser kept per thread (saves allocating and first touching its buffers again), or one of
  // this body's own when that is in use or the body is very large.
  simdjson::dom::parser* parser_ = nullptr;
  std::unique_ptr<simdjson::dom::parser> own_parser_;
  bool uses_thread_parser_ = false;
  JsonValue root_;
  bool bytes_ = false;
  std::string parse_error_;
  // Byte arrays decoded beside the tree, by the position of their member in the root; the tree
  // holds an empty array in their place.
  std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> taken_;
  // Large arrays that hold no bytes, by the position of their member, as written in the body; the
  // tree holds a stand-in in their place: an array of the first element that is no byte (which
  // the byte decoder then reports), or one that fails the parse as the whole body would.
  std::vector<std::pair<std::size_t, std::string_view>> left_out_;
  // Members whose value the parse could not read, by position, with the error; the tree holds
  // null in their place.
  std::vector<std::pair<std::size_t, std::string>> faulty_;
  std::string body_;                                           // the body, when the Args holds it
  std::vector<std::unique_ptr<std::string>> left_out_copies_;  // else what left_out_ views
  // Trees of taken or left-out arrays that a decoder other than the byte array's asked for.
  std::vector<std::unique_ptr<simdjson::dom::parser>> rebuilt_;
};

}  // namespace korvane
