#include "readers/ci/ci_channel_names.h"

#include <string>

#include "core/text.h"

namespace korvane::readers::ci {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of an all-digit text, or none when it is empty or does not fit in 64 bits.
std::optional<std::uint64_t> digits_value(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    if (__builtin_mul_overflow(v, std::uint64_t{10}, &v) ||
        __builtin_add_overflow(v, static_cast<std::uint64_t>(c - '0'), &v))
      return std::nullopt;
  }
  return v;
}

}  // namespace

std::optional<std::uint64_t> parse_indexed_name(std::string_view name, std::string_view prefix) {
  const std::string n = ascii_lower(trim_unicode(name));
  const std::string head = ascii_lower(prefix) + "(ch";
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
      if (*v != 0) return v;
    }
    ++i;
  }
  return std::nullopt;
}

}  // namespace korvane::readers::ci
