/*
 * Walks JSON text once, left to right, without checking its grammar. Strings are copied whole so
 * that digits inside them are not taken for numbers, and integer tokens gain their suffix right
 * after being copied. The separate search for a negative zero does not tell strings apart, so
 * "a-0" in quotes also makes it answer true.
 */
#include "core/json_number_pass.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>

namespace korvane {

// `in` must not view `out`'s own buffer, which is cleared before the first read.
bool normalize_numbers(std::string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size() + 16);
  bool changed = false;
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n) {
    const char c = in[i];
    if (c == '"') {
      std::size_t j = i + 1;
      while (j < n && in[j] != '"') j += (in[j] == '\\') ? 2 : 1;
      // An unclosed string or a final backslash can carry j past the end; the clamp then copies
      // what is left.
      j = std::min(j + 1, n);
      out.append(in.data() + i, j - i);
      i = j;
      continue;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t j = i + (c == '-' ? 1 : 0);
      const std::size_t digits_start = j;
      while (j < n && in[j] >= '0' && in[j] <= '9') ++j;
      const std::size_t digits = j - digits_start;
      const bool is_integer = !(j < n && (in[j] == '.' || in[j] == 'e' || in[j] == 'E'));
      out.append(in.data() + i, j - i);
      if (is_integer && digits > 0) {
        std::string_view token = in.substr(i, j - i);
        bool needs_float = token == "-0";
        // Any 18 digits fit in 64 bits, so only longer tokens are parsed: 9223372036854775807 has
        // 19.
        if (!needs_float && digits >= 19) {
          if (c == '-') {
            std::int64_t x;
            needs_float = std::from_chars(token.data(), token.data() + token.size(), x).ec != std::errc();
          } else {
            std::uint64_t x;
            needs_float = std::from_chars(token.data(), token.data() + token.size(), x).ec != std::errc();
          }
        }
        if (needs_float) {
          out += ".0";
          changed = true;
        }
      }
      i = j;
      // Copy the rest of a float token unchanged.
      while (i < n && (in[i] == '.' || in[i] == 'e' || in[i] == 'E' || in[i] == '+' || in[i] == '-' ||
                       (in[i] >= '0' && in[i] <= '9'))) {
        out += in[i++];
      }
      continue;
    }
    out += c;
    ++i;
  }
  return changed;
}

bool may_hold_negative_zero(std::string_view text) {
  for (std::size_t at = text.find("-0"); at != std::string_view::npos; at = text.find("-0", at + 2)) {
    const char before = at ? text[at - 1] : ' ';
    const char after = at + 2 < text.size() ? text[at + 2] : ' ';
    // In "1e-0" the character after gives no sign of an exponent; only the one before does.
    if (before == 'e' || before == 'E') continue;
    if ((after >= '0' && after <= '9') || after == '.' || after == 'e' || after == 'E') continue;
    return true;
  }
  return false;
}

}  // namespace korvane
