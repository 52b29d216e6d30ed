// Text helpers over UTF-8: validity checks, lossy repair, code-point stepping, Unicode white-space
// trimming and ASCII case folding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// Length (1..4) of the valid UTF-8 sequence starting at s[i], or 0 when the bytes there start none.
size_t utf8_sequence_length(std::string_view s, size_t i);
bool is_valid_utf8(std::string_view s);
bool is_ascii(std::string_view s);
// Every maximal invalid subsequence becomes U+FFFD (the usual lossy conversion).
std::string to_valid_utf8(std::string_view s);
// Decodes the code point at s[i] (s must be valid there); returns its byte length.
size_t decode_code_point(std::string_view s, size_t i, char32_t& cp);

// Unicode White_Space property.
bool is_unicode_whitespace(char32_t cp);
// Removes Unicode white space from both ends of valid UTF-8 text.
std::string_view trim_unicode(std::string_view s);

std::string ascii_lower(std::string_view s);
bool ascii_iequals(std::string_view a, std::string_view b);
bool ascii_istarts_with(std::string_view s, std::string_view prefix);
bool ascii_iends_with(std::string_view s, std::string_view suffix);
// Decodes %XX escapes; a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view s);

}  // namespace korvane
