#include "core/json_scan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>

#include "core/huge_pages.h"
#include "core/memory_budget.h"
#include "core/number_parse.h"
#include "core/parallel_for.h"

namespace korvane {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::size_t skip_space(std::string_view s, std::size_t i) {
  while (i < s.size() && is_space(s[i])) ++i;
  return i;
}

// The end of the string that begins at s[i] (a quote), or none.
std::optional<std::size_t> scan_string(std::string_view s, std::size_t i) {
  ++i;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"') return i + 1;
    if (c < 0x20) return std::nullopt;
    if (c != '\\') {
      ++i;
      continue;
    }
    if (++i >= s.size()) return std::nullopt;
    switch (s[i]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't': ++i; break;
      case 'u':
        if (s.size() - i < 5 || !is_hex(s[i + 1]) || !is_hex(s[i + 2]) || !is_hex(s[i + 3]) || !is_hex(s[i + 4]))
          return std::nullopt;
        i += 5;
        break;
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

// Where the run of digits at p ends: eight at a time while eight bytes remain.
const char* skip_digits(const char* p, const char* end) {
  while (end - p >= 8) {
    std::uint64_t chars;
    std::memcpy(&chars, p, sizeof chars);
    // The high bit of every byte that is no digit; the lowest one marked is the first non-digit.
    const std::uint64_t less = chars - 0x3030303030303030;
    const std::uint64_t marks = (less | (less + 0x7676767676767676)) & 0x8080808080808080;
    if (marks) return p + std::countr_zero(marks) / 8;
    p += 8;
  }
  while (p != end && is_digit(*p)) ++p;
  return p;
}

// The end of the number that begins at p, or nullptr.
const char* number_end(const char* p, const char* end) {
  if (p != end && *p == '-') ++p;
  if (p == end || !is_digit(*p)) return nullptr;
  p = *p == '0' ? p + 1 : skip_digits(p, end);
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    p = skip_digits(p, end);
    if (p == fraction) return nullptr;
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    const char* const exponent = p;
    p = skip_digits(p, end);
    if (p == exponent) return nullptr;
  }
  return p;
}

// The end of the number that begins at s[i], or none.
std::optional<std::size_t> scan_number(std::string_view s, std::size_t i) {
  const char* const end = number_end(s.data() + i, s.data() + s.size());
  if (!end) return std::nullopt;
  return static_cast<std::size_t>(end - s.data());
}

// After an array's element at s[i]: where the run of further elements that are numbers, each
// right after its comma ("1,2.5,-3"), ends; none when one of them is no well-formed number.
std::optional<std::size_t> skip_number_elements(std::string_view s, std::size_t i) {
  const char* p = s.data() + i;
  const char* const end = s.data() + s.size();
  while (end - p >= 2 && *p == ',' && (is_digit(p[1]) || p[1] == '-')) {
    p = number_end(p + 1, end);
    if (!p) return std::nullopt;
  }
  return static_cast<std::size_t>(p - s.data());
}

// The characters of numbers, and the comma between two of them.
constexpr auto kNumberRunChars = [] {
  std::array<std::uint8_t, 256> chars{};  // 1 for such a character: eight of them are and-ed at once
  for (const char c : std::string_view("0123456789.eE+-,")) chars[static_cast<unsigned char>(c)] = 1;
  return chars;
}();

// skip_number_elements in a text known to be well-formed: the run ends at the first character
// that is no number's nor a comma (back on the comma before it, when the next element is no
// number), so the numbers' grammar need not be followed, eight characters at a time.
std::size_t pass_number_elements(std::string_view s, std::size_t i) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char* p = begin + i;
  const unsigned char* const end = begin + s.size();
  const auto& in = kNumberRunChars;
  while (end - p >= 8 && in[p[0]] & in[p[1]] & in[p[2]] & in[p[3]] & in[p[4]] & in[p[5]] & in[p[6]] & in[p[7]]) p += 8;
  while (p != end && in[*p]) ++p;
  auto stop = static_cast<std::size_t>(p - begin);
  if (stop > i && s[stop - 1] == ',') --stop;
  return stop;
}

// A member key that begins at s[i], then its colon: where the key string ends and where its value
// may begin, or none.
struct Key {
  std::size_t end;
  std::size_t value;
};
std::optional<Key> scan_key(std::string_view s, std::size_t i) {
  if (i >= s.size() || s[i] != '"') return std::nullopt;
  const auto end = scan_string(s, i);
  if (!end) return std::nullopt;
  i = skip_space(s, *end);
  if (i >= s.size() || s[i] != ':') return std::nullopt;
  return Key{*end, i + 1};
}

// The array of byte values that begins at s[at] (a bracket): its values and where it ends, or none
// when it is no such array (or not well-formed). One pass over its text; the values go straight
// into room reserved for the most that the text can hold.
std::optional<std::vector<std::uint8_t>> byte_array_at(std::string_view s, std::size_t at, std::size_t& end) {
  const char* p = s.data() + at + 1;
  const char* const stop = s.data() + s.size();
  auto digit = [&](const char* q) { return q < stop && is_digit(*q); };
  auto skip = [&] {
    while (p < stop && is_space(*p)) ++p;
  };
  std::vector<std::uint8_t> out;
  skip();
  if (p < stop && *p == ']') {
    end = static_cast<std::size_t>(p + 1 - s.data());
    return out;
  }
  out.reserve(static_cast<std::size_t>(stop - p) / 2 + 1);
  for (;;) {
    if (!digit(p)) return std::nullopt;
    unsigned v = static_cast<unsigned>(*p++ - '0');
    if (v != 0 && digit(p)) {  // no leading zeros
      v = v * 10 + static_cast<unsigned>(*p++ - '0');
      if (digit(p)) v = v * 10 + static_cast<unsigned>(*p++ - '0');
    }
    // A fourth digit, a fraction or an exponent makes the element no byte.
    if (v > 255 || (p < stop && (is_digit(*p) || *p == '.' || *p == 'e' || *p == 'E'))) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(v));
    if (p < stop && *p == ',') {
      ++p;
    } else {
      skip();
      if (p >= stop) return std::nullopt;
      if (*p == ']') break;
      if (*p != ',') return std::nullopt;
      ++p;
    }
    skip();
  }
  end = static_cast<std::size_t>(p + 1 - s.data());
  return out;
}

// Arrays of numbers are read in pieces split at commas, of about this much text; an array of at
// least two pieces' text is read side by side.
constexpr std::size_t kNumberPieceText = std::size_t{256} << 10;
// The smallest page the room of the values may take.
constexpr std::size_t kPageBytes = 4096;

// How many commas `text` holds.
std::size_t comma_count(std::string_view text) {
  std::size_t count = 0, i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    const std::uint64_t x = word ^ 0x2C2C2C2C2C2C2C2C;  // a comma becomes a zero byte
    // The high bit of every byte that is not zero, with no carry between the bytes.
    const std::uint64_t nonzero = (((x & 0x7F7F7F7F7F7F7F7F) + 0x7F7F7F7F7F7F7F7F) | x) & 0x8080808080808080;
    // One in the low bit of every byte that was a comma, summed into the top byte.
    count += static_cast<std::size_t>((((~nonzero & 0x8080808080808080) >> 7) * 0x0101010101010101) >> 56);
  }
  for (; i < text.size(); ++i) count += text[i] == ',';
  return count;
}

// The elements of `list`, the text between an array's brackets or a piece of it between two of
// its commas: numbers within the double range (the double nearest to each) or nulls (NaN), white
// space around them, a comma between each two. Writes them at `out` when given; false at
// anything else (an empty list too).
bool read_number_list(std::string_view list, double* out) {
  const char* p = list.data();
  const char* const stop = p + list.size();
  for (;;) {
    while (p < stop && is_space(*p)) ++p;
    double v;
    if (const char* q = parse_json_number(p, stop, v)) {
      p = q;
    } else if (stop - p >= 4 && std::memcmp(p, "null", 4) == 0) {
      v = std::numeric_limits<double>::quiet_NaN();
      p += 4;
    } else {
      return false;
    }
    if (out) *out++ = v;
    if (p < stop && *p == ',') {
      ++p;
      continue;
    }
    while (p < stop && is_space(*p)) ++p;
    if (p == stop) return true;
    if (*p != ',') return false;
    ++p;
  }
}

// The text between the brackets of the array that begins at s[at], when its first closing
// bracket ends it (as it does an array of numbers), cut into pieces at commas.
struct NumberPieces {
  std::string_view inner;
  std::vector<std::string_view> pieces;
};
std::optional<NumberPieces> number_pieces(std::string_view s, std::size_t at) {
  const char* const open = s.data() + at;
  const auto* close = static_cast<const char*>(std::memchr(open + 1, ']', s.size() - at - 1));
  if (!close) return std::nullopt;
  NumberPieces cut{std::string_view(open + 1, static_cast<std::size_t>(close - open - 1)), {}};
  const std::string_view inner = cut.inner;
  for (std::size_t from = 0; from <= inner.size();) {
    std::size_t to = from + kNumberPieceText < inner.size() ? inner.find(',', from + kNumberPieceText) : inner.npos;
    if (to == inner.npos) to = inner.size();
    cut.pieces.push_back(inner.substr(from, to - from));
    from = to + 1;
  }
  return cut;
}

// Runs read(k) for every piece k, side by side when there are several; false when any is false.
bool all_pieces(std::size_t pieces, const std::function<bool(std::size_t)>& read) {
  if (pieces == 1) return read(0);
  std::atomic<bool> failed{false};
  parallel_for(pieces, [&](std::size_t k, std::size_t) {
    if (!failed.load(std::memory_order_relaxed) && !read(k)) failed = true;
  });
  return !failed;
}

bool all_space(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return is_space(c); });
}

// The array of numbers and nulls that begins at s[at] (a bracket): its values and where it ends,
// or none when it is no such array (or not well-formed). The values go straight into their
// place, a long array's pieces side by side; none when they do not fit in memory (the array is
// then read as any other).
std::optional<std::vector<double>> number_array_at(std::string_view s, std::size_t at, std::size_t& end) {
  auto cut = number_pieces(s, at);
  if (!cut) return std::nullopt;
  std::vector<double> out;
  if (!all_space(cut->inner)) {
    const std::size_t pieces = cut->pieces.size();
    std::vector<std::size_t> first(pieces + 1, 0);  // the index of each piece's first value
    all_pieces(pieces, [&](std::size_t k) {
      first[k + 1] = comma_count(cut->pieces[k]) + 1;
      return true;
    });
    for (std::size_t k = 0; k < pieces; ++k) first[k + 1] += first[k];
    if (!check_fits_in_memory(std::uint64_t{first[pieces]} * sizeof(double)).ok()) return std::nullopt;
    out.reserve(first[pieces]);
    if (out.capacity() * sizeof(double) >= kHugePageRoom)
      advise_huge_pages(out.data(), out.capacity() * sizeof(double));
    // The room's fresh pages are first touched side by side, each piece its own part's, so that
    // the kernel's clearing of them is shared out too; the values are then written over them.
    if (pieces > 1) {
      all_pieces(pieces, [&](std::size_t k) {
        auto* const room = reinterpret_cast<volatile unsigned char*>(out.data());
        for (std::size_t b = first[k] * sizeof(double); b < first[k + 1] * sizeof(double); b += kPageBytes) room[b] = 0;
        return true;
      });
    }
    out.resize(first[pieces]);
    if (!all_pieces(pieces, [&](std::size_t k) { return read_number_list(cut->pieces[k], out.data() + first[k]); }))
      return std::nullopt;
  }
  end = static_cast<std::size_t>(cut->inner.data() + cut->inner.size() + 1 - s.data());
  return out;
}

}  // namespace

std::optional<std::size_t> scan_json_value(std::string_view s, std::size_t i, std::size_t max_depth, bool* too_deep,
                                           bool well_formed) {
  // The open containers: '{' or '['; an object alternates key and value.
  std::vector<char> open;
  for (;;) {
    i = skip_space(s, i);
    if (i >= s.size()) return std::nullopt;
    const char c = s[i];
    // One value (a container opens instead).
    if (c == '{' || c == '[') {
      if (open.size() >= max_depth) {
        if (too_deep) *too_deep = true;
        return std::nullopt;
      }
      open.push_back(c);
      i = skip_space(s, i + 1);
      if (i < s.size() && s[i] == (c == '{' ? '}' : ']')) {
        open.pop_back();
        ++i;
      } else if (c == '{') {
        const auto key = scan_key(s, i);
        if (!key) return std::nullopt;
        i = key->value;
        continue;
      } else {
        continue;
      }
    } else if (c == '"') {
      const auto end = scan_string(s, i);
      if (!end) return std::nullopt;
      i = *end;
    } else if (c == '-' || is_digit(c)) {
      const auto end = scan_number(s, i);
      if (!end) return std::nullopt;
      i = *end;
    } else {
      std::string_view word;
      for (std::string_view w : {"true", "false", "null"})
        if (s.substr(i, w.size()) == w) word = w;
      if (word.empty()) return std::nullopt;
      i += word.size();
    }
    // After a value: close containers, or go on to the next element or member.
    for (;;) {
      if (open.empty()) return i;
      if (open.back() == '[') {
        const auto run = well_formed ? pass_number_elements(s, i) : skip_number_elements(s, i);
        if (!run) return std::nullopt;
        i = *run;
      }
      i = skip_space(s, i);
      if (i >= s.size()) return std::nullopt;
      const char close = open.back() == '{' ? '}' : ']';
      if (s[i] == close) {
        open.pop_back();
        ++i;
        continue;
      }
      if (s[i] != ',') return std::nullopt;
      i = skip_space(s, i + 1);
      if (open.back() == '{') {
        const auto key = scan_key(s, i);
        if (!key) return std::nullopt;
        i = key->value;
      }
      break;
    }
  }
}

JsonObjectScan scan_json_object(std::string_view s, std::size_t max_depth, std::size_t byte_arrays_from,
                                bool well_formed) {
  JsonObjectScan scan;
  std::size_t i = skip_space(s, 0);
  if (i >= s.size() || s[i] != '{') return scan;
  scan.status = JsonObjectScan::Status::malformed;
  i = skip_space(s, i + 1);
  if (i < s.size() && s[i] == '}') {
    ++i;
  } else {
    for (;;) {
      const auto key = scan_key(s, i);
      if (!key) return scan;
      const std::string_view key_text = s.substr(i + 1, key->end - i - 2);
      i = skip_space(s, key->value);
      std::optional<std::vector<std::uint8_t>> bytes;
      std::optional<std::size_t> value_end;
      if (max_depth > 0 && i < s.size() && s[i] == '[' && s.size() - i >= byte_arrays_from) {
        std::size_t end = 0;
        bytes = byte_array_at(s, i, end);
        if (bytes && end - i >= byte_arrays_from) {
          value_end = end;
        } else {
          bytes.reset();
        }
      }
      bool too_deep = false;
      if (!value_end && max_depth > 0) value_end = scan_json_value(s, i, max_depth - 1, &too_deep, well_formed);
      if (!value_end) {
        if (too_deep) scan.status = JsonObjectScan::Status::too_deep;
        return scan;
      }
      scan.members.push_back({key_text, s.substr(i, *value_end - i), std::move(bytes)});
      i = skip_space(s, *value_end);
      if (i < s.size() && s[i] == '}') {
        ++i;
        break;
      }
      if (i >= s.size() || s[i] != ',') return scan;
      i = skip_space(s, i + 1);
    }
  }
  scan.status = skip_space(s, i) == s.size() ? JsonObjectScan::Status::object : JsonObjectScan::Status::trailing;
  return scan;
}

std::optional<std::vector<std::uint8_t>> decode_json_byte_array(std::string_view s) {
  if (s.empty() || s.front() != '[') return std::nullopt;
  std::size_t end = 0;
  auto bytes = byte_array_at(s, 0, end);
  if (!bytes || end != s.size()) return std::nullopt;
  return bytes;
}

std::optional<std::vector<double>> decode_json_number_array(std::string_view s) {
  if (s.empty() || s.front() != '[') return std::nullopt;
  std::size_t end = 0;
  auto numbers = number_array_at(s, 0, end);
  if (!numbers || end != s.size()) return std::nullopt;
  return numbers;
}

namespace {
// Whether the well-formed number `n`, which std::from_chars finds out of range, is at least 1 in
// size (too large for an f64, not too small): the decimal place of its first digit that is not 0,
// plus its exponent, is not negative.
bool at_least_one(std::string_view n) {
  const std::size_t start = n[0] == '-' ? 1 : 0;
  const std::size_t end = std::min(n.find_first_of("eE"), n.size());  // of the digits
  const std::size_t point = std::min(n.find('.'), end);
  const std::size_t first = n.find_first_of("123456789", start);
  if (first >= end) return false;  // all zeros
  // The place of the first digit: 0 for the units, negative after the point.
  const long long place =
      first < point ? static_cast<long long>(point - first) - 1 : -static_cast<long long>(first - point);
  if (end == n.size()) return place >= 0;
  long long exponent = 0;
  const char* e = n.data() + end + 1;
  if (*e == '+') ++e;
  if (std::from_chars(e, n.data() + n.size(), exponent).ec == std::errc::result_out_of_range) return *e != '-';
  return place + exponent >= 0;
}
}  // namespace

std::optional<std::string_view> first_number_beyond_f64(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '"') {
      i = scan_string(s, i).value_or(s.size());
      continue;
    }
    if (s[i] != '-' && !is_digit(s[i])) {
      ++i;
      continue;
    }
    const std::size_t end = scan_number(s, i).value_or(s.size());
    const std::string_view n = s.substr(i, end - i);
    double v = 0;
    const auto r = std::from_chars(n.data(), n.data() + n.size(), v);
    if (r.ec == std::errc::result_out_of_range && at_least_one(n)) return n;
    i = end;
  }
  return std::nullopt;
}

std::optional<std::string_view> first_non_byte_element(std::string_view array, std::size_t max_depth) {
  std::size_t i = skip_space(array, 1);
  while (i < array.size() && array[i] != ']') {
    const std::size_t start = i;
    unsigned v = 0;
    while (i < array.size() && is_digit(array[i]) && i - start < 4)
      v = v * 10 + static_cast<unsigned>(array[i++] - '0');
    const std::size_t after = skip_space(array, i);
    const bool byte = i > start && i - start <= 3 && v <= 255 && (array[start] != '0' || i - start == 1) &&
                      after < array.size() && (array[after] == ',' || array[after] == ']');
    if (!byte) {
      const auto end = max_depth > 0 ? scan_json_value(array, start, max_depth - 1) : std::nullopt;
      if (!end) return std::nullopt;
      return array.substr(start, *end - start);
    }
    i = array[after] == ',' ? skip_space(array, after + 1) : after;
  }
  return std::nullopt;
}

}  // namespace korvane
