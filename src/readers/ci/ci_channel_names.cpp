/*
 * Extracts channel numbers from signal names by lower-casing a copy and scanning its bytes, either
 * against one exact pattern or for the first usable "ch" number.
 */
#include "readers/ci/ci_channel_names.h"

#include <string>

#include "core/number_parse.h"
#include "core/text.h"

namespace korvane::readers::ci {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One or more ASCII digits, below 2^64.
std::optional<std::uint64_t> digits_value(std::string_view digits) {
  if (digits.empty() || !is_digit(digits[0])) return std::nullopt;
  return parse_unsigned_decimal(digits);
}

}  // namespace

std::optional<std::uint64_t> parse_indexed_name(std::string_view name, std::string_view prefix) {
  const std::string n = ascii_lower(trim_unicode(name));
  const std::string head = ascii_lower(prefix) + "(ch";
  // Two more characters are the least that can follow the head: one digit and ")". For
  // "Block(Ch12)" the head "block(ch" has 8 of 11 characters, leaving "12".
  if (n.size() < head.size() + 2 || !n.starts_with(head) || n.back() != ')') return std::nullopt;
  return digits_value(std::string_view(n).substr(head.size(), n.size() - head.size() - 1));
}

std::optional<std::uint64_t> parse_ci_channel_number(std::string_view name) {
  const std::string n = ascii_lower(name);
  size_t i = 0;
  while (i + 2 < n.size()) {
    if (n[i] == 'c' && n[i + 1] == 'h' && is_digit(n[i + 2])) {
      size_t end = i + 2;
      while (end < n.size() && is_digit(n[end])) ++end;
      const auto v = digits_value(std::string_view(n).substr(i + 2, end - i - 2));
      if (!v) return std::nullopt;
      // A zero run does not end the search: "Ch0 Ch3" gives 3.
      if (*v != 0) return v;
    }
    ++i;
  }
  return std::nullopt;
}

}  // namespace korvane::readers::ci
