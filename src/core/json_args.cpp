#include "core/json_args.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>

#include "core/json_number_pass.h"
#include "core/json_scan.h"
#include "core/number_format.h"
#include "core/text.h"

namespace korvane {
namespace {

using simdjson::dom::element_type;

// The nesting limit of argument bodies; deeper input is refused, never recursed into.
constexpr size_t kMaxDepth = 128;

bool is_printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0xA0)) return false;
  switch (c) {
    case 0xAD:
    case 0x061C:
    case 0x06DD:
    case 0x070F:
    case 0x180E:
    case 0x1680:
    case 0x3000:
    case 0xFEFF:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F: return false;
    default: break;
  }
  if (c >= 0x0600 && c <= 0x0605) return false;
  if (c >= 0x2000 && c <= 0x200F) return false;
  if (c >= 0x202A && c <= 0x202E) return false;
  if (c >= 0x2060 && c <= 0x206F) return false;
  if (c >= 0xE000 && c <= 0xF8FF) return false;
  if (c >= 0xFFF9 && c <= 0xFFFB) return false;
  if ((c & 0xFFFE) == 0xFFFE) return false;
  if (c >= 0xF0000) return false;
  return true;
}

}  // namespace

std::string debug_quote(std::string_view s) {
  std::string out = "\"";
  const std::string valid = to_valid_utf8(s);
  size_t i = 0;
  while (i < valid.size()) {
    char32_t cp;
    const size_t len = decode_code_point(valid, i, cp);
    switch (cp) {
      case 0: out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (is_printable(cp)) {
          out.append(valid.data() + i, len);
        } else {
          char buf[16];
          auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(cp), 16);
          out += "\\u{";
          out.append(buf, static_cast<size_t>(r.ptr - buf));
          out += '}';
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

std::string describe_json_value(const JsonValue& v) {
  switch (v.type()) {
    case element_type::INT64: {
      std::string s = "integer `";
      append_i64(s, v.get_int64().value_unsafe());
      return s + "`";
    }
    case element_type::UINT64: {
      std::string s = "integer `";
      append_u64(s, v.get_uint64().value_unsafe());
      return s + "`";
    }
    case element_type::DOUBLE: return "floating point `" + format_ryu(v.get_double().value_unsafe()) + "`";
    case element_type::BOOL: return v.get_bool().value_unsafe() ? "boolean `true`" : "boolean `false`";
    case element_type::STRING: return "string " + debug_quote(v.get_string().value_unsafe());
    case element_type::NULL_VALUE: return "null";
    case element_type::ARRAY: return "sequence";
    case element_type::OBJECT: return "map";
  }
  return "unknown";
}

std::string invalid_type(const JsonValue& v, std::string_view expected) {
  return "invalid type: " + describe_json_value(v) + ", expected " + std::string(expected);
}

std::string invalid_value(const JsonValue& v, std::string_view expected) {
  return "invalid value: " + describe_json_value(v) + ", expected " + std::string(expected);
}

Result<std::string> decode_string(const JsonValue& v) {
  if (v.type() != element_type::STRING) return fail(invalid_type(v, "a string"));
  return std::string(v.get_string().value_unsafe());
}

Result<double> decode_f64(const JsonValue& v) {
  switch (v.type()) {
    case element_type::DOUBLE: return v.get_double().value_unsafe();
    case element_type::INT64: return static_cast<double>(v.get_int64().value_unsafe());
    case element_type::UINT64: return static_cast<double>(v.get_uint64().value_unsafe());
    default: return fail(invalid_type(v, "f64"));
  }
}

Result<bool> decode_bool(const JsonValue& v) {
  if (v.type() != element_type::BOOL) return fail(invalid_type(v, "a boolean"));
  return v.get_bool().value_unsafe();
}

Result<std::uint64_t> decode_unsigned(const JsonValue& v, std::uint64_t max, std::string_view name) {
  switch (v.type()) {
    case element_type::INT64: {
      const std::int64_t x = v.get_int64().value_unsafe();
      if (x < 0 || static_cast<std::uint64_t>(x) > max) return fail(invalid_value(v, name));
      return static_cast<std::uint64_t>(x);
    }
    case element_type::UINT64: {
      const std::uint64_t x = v.get_uint64().value_unsafe();
      if (x > max) return fail(invalid_value(v, name));
      return x;
    }
    default: return fail(invalid_type(v, name));
  }
}

namespace {
template <typename T, typename F>
Result<std::vector<T>> decode_array(const JsonValue& v, F&& element) {
  simdjson::dom::array arr;
  if (v.get(arr) != simdjson::SUCCESS) return fail(invalid_type(v, "a sequence"));
  std::vector<T> out;
  out.reserve(arr.size());
  for (JsonValue e : arr) {
    KORVANE_TRY(T x, element(e));
    out.push_back(x);
  }
  return out;
}
}  // namespace

Result<std::vector<double>> decode_f64_array(const JsonValue& v) {
  simdjson::dom::array arr;
  if (v.get(arr) != simdjson::SUCCESS) return fail(invalid_type(v, "a sequence"));
  std::vector<double> out;
  out.reserve(arr.size());
  for (JsonValue e : arr) {
    // The fast path: a number written with a fraction or an exponent.
    if (e.type() == element_type::DOUBLE) {
      out.push_back(e.get_double().value_unsafe());
      continue;
    }
    // Series come back as the replies wrote them: a number that is not finite as null.
    if (e.type() == element_type::NULL_VALUE) {
      out.push_back(std::numeric_limits<double>::quiet_NaN());
      continue;
    }
    KORVANE_TRY(double x, decode_f64(e));
    out.push_back(x);
  }
  return out;
}

Result<std::vector<std::uint8_t>> decode_u8_array(const JsonValue& v) {
  simdjson::dom::array arr;
  if (v.get(arr) != simdjson::SUCCESS) return fail(invalid_type(v, "a sequence"));
  std::vector<std::uint8_t> out;
  out.reserve(arr.size());
  for (JsonValue e : arr) {
    // The fast path: small non-negative integers.
    if (e.type() == element_type::INT64) {
      const std::int64_t x = e.get_int64().value_unsafe();
      if (x >= 0 && x <= 255) {
        out.push_back(static_cast<std::uint8_t>(x));
        continue;
      }
    }
    KORVANE_TRY(std::uint64_t x, decode_unsigned(e, 255, "u8"));
    out.push_back(static_cast<std::uint8_t>(x));
  }
  return out;
}

Result<std::vector<std::uint16_t>> decode_u16_array(const JsonValue& v) {
  return decode_array<std::uint16_t>(v, [](const JsonValue& e) -> Result<std::uint16_t> {
    KORVANE_TRY(std::uint64_t x, decode_unsigned(e, 65535, "u16"));
    return static_cast<std::uint16_t>(x);
  });
}

Result<std::uint32_t> decode_channel_id(const JsonValue& v) {
  if (v.type() != element_type::STRING) return fail(invalid_type(v, "a string"));
  std::string_view s = v.get_string().value_unsafe();
  constexpr std::string_view kPrefix = "__CHANNEL__:";
  if (s.substr(0, kPrefix.size()) != kPrefix) return fail("invalid channel string");
  std::string_view tail = s.substr(kPrefix.size());
  if (!tail.empty() && tail[0] == '+') tail.remove_prefix(1);
  std::uint32_t id = 0;
  auto r = std::from_chars(tail.data(), tail.data() + tail.size(), id);
  if (tail.empty() || r.ec != std::errc() || r.ptr != tail.data() + tail.size()) return fail("invalid channel ID");
  return id;
}

namespace {
// The parser kept per thread saves allocating and first touching its buffers for every body. One
// that grew for a large body (beyond kKeptParserCapacity) is kept while large bodies keep coming,
// and given back at the first smaller body that comes kLargeParserRest after the last large one.
// Larger bodies than kLargestKeptParserCapacity get a parser of their own.
constexpr size_t kKeptParserCapacity = 16u << 20;
constexpr size_t kLargestKeptParserCapacity = 128u << 20;
constexpr std::chrono::seconds kLargeParserRest{10};

// Arrays shorter than this stay in the tree.
constexpr size_t kTakenArrayText = 4096;

// Moves every large array of byte values among the members of the object `body` into `taken`
// (by member position) and writes into `rest` the body with an empty array in each one's place.
// Every other large array is left out too, into `left_out`, with a small stand-in in its place: a
// save whose content holds one bad value is never read whole into the tree. False, with nothing
// taken, when there is no large array or `body` is no well-formed object: the tree then reads the
// body as it is, errors included.
bool take_byte_arrays(std::string_view body, bool well_formed, std::string& rest,
                      std::vector<std::pair<size_t, std::vector<std::uint8_t>>>& taken,
                      std::vector<std::pair<size_t, std::string_view>>& left_out) {
  if (body.size() < kTakenArrayText) return false;
  JsonObjectScan scan = scan_json_object(body, kMaxDepth, kTakenArrayText, well_formed);
  if (scan.status != JsonObjectScan::Status::object) return false;
  size_t copied = 0;
  for (size_t i = 0; i < scan.members.size(); ++i) {
    JsonMember& member = scan.members[i];
    const std::string_view value = member.value;
    if (!member.bytes && (value.size() < kTakenArrayText || value.front() != '[')) continue;
    const size_t at = static_cast<size_t>(value.data() - body.data());
    rest.append(body.substr(copied, at - copied));
    copied = at + value.size();
    if (member.bytes) {
      rest.append("[]");
      taken.emplace_back(i, std::move(*member.bytes));
      continue;
    }
    // Text that is not UTF-8 fails the parse of the whole body: so does the stand-in's.
    const auto first = simdjson::validate_utf8(value.data(), value.size())
                           ? first_non_byte_element(value, kMaxDepth)
                           : std::optional<std::string_view>("\"\xFF\"");
    if (!first) {
      rest.append(value);
      continue;
    }
    rest.append("[").append(*first).append("]");
    left_out.emplace_back(i, value);
  }
  if (taken.empty() && left_out.empty()) return false;
  rest.append(body.substr(copied));
  return true;
}

// Parses `text` with "-0" and integers beyond 64 bits read as the reader reads them
// (core/json_number_pass.h): rewritten before the parse where "-0" may stand, else after a
// parse that fails.
simdjson::simdjson_result<simdjson::dom::element> parse_numbers_as_read(simdjson::dom::parser& parser,
                                                                        std::string_view text) {
  const auto parse = [&](std::string_view t) { return parser.parse(t.data(), t.size(), true); };
  std::string normalized;
  const bool has_negative_zero = may_hold_negative_zero(text);
  auto result = has_negative_zero && normalize_numbers(text, normalized) ? parse(normalized) : parse(text);
  if (result.error() && !has_negative_zero && normalize_numbers(text, normalized)) result = parse(normalized);
  return result;
}

std::string depth_error_text() {
  return "recursion limit exceeded: more than " + std::to_string(kMaxDepth) + " levels of nesting";
}

std::string parse_error_text(simdjson::error_code error) {
  return error == simdjson::DEPTH_ERROR ? depth_error_text() : simdjson::error_message(error);
}

// What is wrong with the value `text` of one member, which the parser failed to read with
// `error`: the number that is too large for an f64, named with the limit, or the reader's own text.
std::string member_error_text(std::string_view text, simdjson::error_code error) {
  if (error == simdjson::NUMBER_ERROR || error == simdjson::NUMBER_OUT_OF_RANGE) {
    if (const auto number = first_number_beyond_f64(text)) {
      return "invalid value: number `" + std::string(*number) + "`, expected f64 of at most " +
             format_ryu(std::numeric_limits<double>::max()) + " in magnitude";
    }
  }
  return parse_error_text(error);
}

// Nesting deeper than this is not followed to find the member it is in.
constexpr size_t kFaultScanDepth = 1u << 16;

// A body that is a well-formed object, yet fails the parse by what one or more member values
// hold (a number beyond an f64, text that is no UTF-8, nesting too deep): each such member by its
// position, with its error, and in `rest` the body with null in their values' places, so that
// only their keys fail. False when no single value holds the fault (a key, the syntax).
bool set_faulty_members_aside(simdjson::dom::parser& parser, std::string_view body, std::string& rest,
                              std::vector<std::pair<std::size_t, std::string>>& faults) {
  const JsonObjectScan scan = scan_json_object(body, kFaultScanDepth);
  if (scan.status != JsonObjectScan::Status::object) return false;
  size_t copied = 0;
  for (size_t i = 0; i < scan.members.size(); ++i) {
    const std::string_view value = scan.members[i].value;
    std::string error;
    // Within the argument object, a value has one level of nesting less.
    if (!scan_json_value(value, 0, kMaxDepth - 1)) {
      error = depth_error_text();
    } else if (auto parsed = parse_numbers_as_read(parser, value); parsed.error()) {
      error = member_error_text(value, parsed.error());
    } else {
      continue;
    }
    const size_t at = static_cast<size_t>(value.data() - body.data());
    rest.append(body.substr(copied, at - copied)).append("null");
    copied = at + value.size();
    faults.emplace_back(i, std::move(error));
  }
  if (faults.empty()) return false;
  rest.append(body.substr(copied));
  return true;
}

thread_local std::unique_ptr<simdjson::dom::parser> t_parser;
thread_local std::chrono::steady_clock::time_point t_large_body_seen;
thread_local bool t_parser_in_use = false;
}  // namespace

Args::~Args() {
  if (uses_thread_parser_) t_parser_in_use = false;
}

Args::Args(std::string_view command, std::string_view body) : command_(command) {
  parse(body, false);
  for (auto& [at, text] : left_out_) text = *left_out_copies_.emplace_back(std::make_unique<std::string>(text));
}

Args::Args(std::string_view command, std::string&& body) : command_(command), body_(std::move(body)) {
  parse(body_, false);
}

Args::Args(std::string_view command, std::string&& body, WellFormed) : command_(command), body_(std::move(body)) {
  parse(body_, true);
}

void Args::parse(std::string_view body, bool well_formed) {
  std::string rest;
  const std::string_view json =
      take_byte_arrays(body, well_formed, rest, taken_, left_out_) ? std::string_view(rest) : body;
  const size_t capacity = std::max<size_t>(json.size() + 16, 4096);
  if (!t_parser_in_use && capacity <= kLargestKeptParserCapacity) {
    const auto now = std::chrono::steady_clock::now();
    if (capacity > kKeptParserCapacity) {
      t_large_body_seen = now;
    } else if (t_parser && t_parser->capacity() > kKeptParserCapacity && now - t_large_body_seen > kLargeParserRest) {
      t_parser.reset();
    }
    if (!t_parser) t_parser = std::make_unique<simdjson::dom::parser>();
    parser_ = t_parser.get();
    t_parser_in_use = uses_thread_parser_ = true;
  } else {
    own_parser_ = std::make_unique<simdjson::dom::parser>();
    parser_ = own_parser_.get();
  }
  if (parser_->capacity() < capacity || parser_->max_depth() != kMaxDepth) {
    if (auto err = parser_->allocate(capacity, kMaxDepth); err) {
      parse_error_ = simdjson::error_message(err);
      return;
    }
  }
  auto result = parse_numbers_as_read(*parser_, json);
  if (result.error()) {
    // A fault within a member's value fails that member's key alone.
    std::string without_faults;
    const auto error = result.error();
    if (set_faulty_members_aside(*parser_, json, without_faults, faulty_))
      result = parse_numbers_as_read(*parser_, without_faults);
    if (result.error()) {
      faulty_.clear();
      parse_error_ = parse_error_text(error);
      return;
    }
  }
  root_ = result.value_unsafe();
}

std::string Args::wrap(std::string_view key, std::string_view inner) const {
  std::string s = "invalid args `";
  s += key;
  s += "` for command `";
  s += command_;
  s += "`: ";
  s += inner;
  return s;
}

std::optional<size_t> Args::member_position(std::string_view key) const {
  std::optional<size_t> found;
  simdjson::dom::object obj;
  if (root_.get(obj) != simdjson::SUCCESS) return found;
  size_t i = 0;
  for (auto member : obj) {
    if (member.key == key) found = i;
    ++i;
  }
  return found;
}

std::vector<std::uint8_t>* Args::taken_bytes(std::string_view key) {
  if (taken_.empty() || bytes_ || !parse_error_.empty()) return nullptr;
  const auto position = member_position(key);
  for (auto& [at, bytes] : taken_)
    if (position == at) return &bytes;
  return nullptr;
}

Result<std::optional<JsonValue>> Args::lookup(std::string_view key, bool optional, bool as_bytes) {
  if (bytes_) {
    return fail(wrap(key, "command " + command_ + " expected a value for key " + std::string(key) +
                              " but the IPC call used a bytes payload"));
  }
  if (!parse_error_.empty()) return fail(wrap(key, parse_error_));
  if (const auto* taken = taken_bytes(key)) {
    // A decoder that reads the array as JSON gets the tree of its values.
    std::string text = "[";
    for (const std::uint8_t b : *taken) {
      if (text.size() > 1) text += ',';
      append_u64(text, b);
    }
    text += ']';
    auto& parser = rebuilt_.emplace_back(std::make_unique<simdjson::dom::parser>());
    return std::optional<JsonValue>(parser->parse(text).value_unsafe());
  }
  if (!faulty_.empty()) {
    const auto position = member_position(key);
    for (const auto& [at, error] : faulty_)
      if (position == at) return fail(wrap(key, error));
  }
  if (!as_bytes && !left_out_.empty()) {
    const auto position = member_position(key);
    for (const auto& [at, text] : left_out_) {
      if (position != at) continue;
      auto& parser = rebuilt_.emplace_back(std::make_unique<simdjson::dom::parser>());
      auto whole = parse_numbers_as_read(*parser, text);
      if (whole.error()) return fail(wrap(key, member_error_text(text, whole.error())));
      return std::optional<JsonValue>(whole.value_unsafe());
    }
  }
  std::optional<JsonValue> found;
  simdjson::dom::object obj;
  if (root_.get(obj) == simdjson::SUCCESS) {
    for (auto member : obj)
      if (member.key == key) found = member.value;
  }
  if (!found && !optional) return fail(wrap(key, "command " + command_ + " missing required key " + std::string(key)));
  return found;
}

Result<std::string> Args::text(std::string_view key) { return required(key, decode_string); }
Result<std::optional<std::string>> Args::optional_text(std::string_view key) { return optional(key, decode_string); }
Result<std::uint64_t> Args::count(std::string_view key) {
  return required(key, [](const JsonValue& v) { return decode_unsigned(v, UINT64_MAX, "u64"); });
}
static Result<std::uint32_t> decode_u32(const JsonValue& v) {
  KORVANE_TRY(std::uint64_t x, decode_unsigned(v, UINT32_MAX, "u32"));
  return static_cast<std::uint32_t>(x);
}
Result<std::uint32_t> Args::count32(std::string_view key) { return required(key, decode_u32); }
Result<std::optional<std::uint32_t>> Args::optional_count32(std::string_view key) { return optional(key, decode_u32); }
Result<double> Args::number(std::string_view key) { return required(key, decode_f64); }
Result<std::optional<double>> Args::optional_number(std::string_view key) { return optional(key, decode_f64); }
Result<bool> Args::boolean(std::string_view key) { return required(key, decode_bool); }
Result<std::vector<double>> Args::number_array(std::string_view key) {
  // A large array left out of the tree is read from its text, as the tree would give it, when it
  // holds only numbers and nulls and nothing is wrong before it; else the tree decides.
  if (!left_out_.empty() && !bytes_ && parse_error_.empty()) {
    const auto position = member_position(key);
    const bool faulty = std::any_of(faulty_.begin(), faulty_.end(), [&](const auto& f) { return f.first == position; });
    for (const auto& [at, text] : left_out_) {
      if (faulty || at != position) continue;
      if (auto values = decode_json_number_array(text)) return std::move(*values);
    }
  }
  return required(key, decode_f64_array);
}
Result<std::vector<std::uint8_t>> Args::byte_array(std::string_view key) {
  if (const auto* taken = taken_bytes(key)) return *taken;
  return bytes_from_tree(key);
}
Result<std::vector<std::uint8_t>> Args::take_byte_array(std::string_view key) {
  if (auto* taken = taken_bytes(key)) return std::move(*taken);
  return bytes_from_tree(key);
}
Result<std::vector<std::uint8_t>> Args::bytes_from_tree(std::string_view key) {
  auto found = lookup(key, false, /*as_bytes=*/true);
  if (!found.ok()) return std::move(found).take_failure();
  auto bytes = decode_u8_array(**found);
  if (!bytes.ok()) return fail(wrap(key, bytes.error()));
  return bytes;
}
Result<std::optional<std::vector<std::uint16_t>>> Args::optional_u16_array(std::string_view key) {
  return optional(key, decode_u16_array);
}
Result<std::uint32_t> Args::channel(std::string_view key) { return required(key, decode_channel_id); }
Result<std::optional<std::uint32_t>> Args::optional_channel(std::string_view key) {
  return optional(key, decode_channel_id);
}

}  // namespace korvane
