// Any text as the elements of an array of numbers. A large array (left out of the JSON tree and
// read from its text) decodes as the same elements in a small one (read from the tree) followed
// by its padding, or both fail with the same message. And the JSON number at the text's start
// reads as strtod reads it, correctly rounded, where it lies within the double range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/json_args.h"
#include "core/number_parse.h"

namespace {

bool same(double a, double b) { return std::isnan(a) ? std::isnan(b) : std::memcmp(&a, &b, sizeof a) == 0; }

// The length of the JSON number at the start of `s` as parse_json_number takes it, or 0 where it
// takes none: a point or an exponent with no digits after it makes no number.
std::size_t json_number_length(std::string_view s) {
  std::size_t i = 0;
  const auto digit = [&](std::size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
  if (i < s.size() && s[i] == '-') ++i;
  if (!digit(i)) return 0;
  if (s[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  if (i < s.size() && s[i] == '.') {
    if (!digit(++i)) return 0;
    while (digit(i)) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    if (++i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digit(i)) return 0;
    while (digit(i)) ++i;
  }
  return i;
}

void check_number(const char* begin, std::size_t size) {
  double value = 0;
  const char* end = korvane::parse_json_number(begin, begin + size, value);
  const std::size_t length = json_number_length(std::string_view(begin, size));
  const double want = length ? std::strtod(std::string(begin, length).c_str(), nullptr) : 0;
  if (length == 0 || std::isinf(want)) {
    if (end) std::abort();
    return;
  }
  if (end != begin + length || !same(value, want)) std::abort();
}

void check_array(std::string_view elements) {
  // Only elements: no text that could end the array or the object early.
  if (elements.find_first_of("[]{}\"") != std::string_view::npos) return;
  if (elements.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
  std::string padding;
  while (padding.size() < 5000) padding += ",0";
  const std::string small = "{\"d\":[" + std::string(elements) + "]}";
  const std::string large = "{\"d\":[" + std::string(elements) + padding + "]}";
  korvane::Args small_args("fuzz_command", small), large_args("fuzz_command", large);
  const auto from_small = small_args.number_array("d");
  const auto from_large = large_args.number_array("d");
  if (from_small.ok() != from_large.ok()) std::abort();
  if (!from_small.ok()) {
    if (from_small.error() != from_large.error()) std::abort();
    return;
  }
  const std::vector<double>& a = *from_small;
  const std::vector<double>& b = *from_large;
  if (b.size() != a.size() + padding.size() / 2) std::abort();
  for (std::size_t i = 0; i < b.size(); ++i)
    if (!same(b[i], i < a.size() ? a[i] : 0.0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  check_number(text, size);
  check_array(std::string_view(text, size));
  return 0;
}
