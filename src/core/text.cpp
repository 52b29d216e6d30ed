/*
 * Steps through UTF-8 text and works on ASCII letters and escapes byte by byte. One strict check,
 * utf8_sequence_length, decides what a sequence is, and validation, repair and trimming all
 * advance by the length it returns. decode_code_point checks nothing itself, so it has to come
 * after that check, as it does in trim_unicode. The case functions touch only A to Z and ignore
 * the locale.
 */
#include "core/text.h"

#include <cstring>

namespace korvane {

// The caller must make sure that i < s.size(), because the first byte is read unchecked. Lead
// bytes C0 and C1 (overlong forms), F5 and above (past U+10FFFF) and stray continuation bytes all
// reach the final return 0.
size_t utf8_sequence_length(std::string_view s, size_t i) {
  const size_t n = s.size();
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  const auto cont = [&](size_t k) { return k < n && (b(k) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (i + 1 >= n) return 0;
    const unsigned char c1 = b(i + 1);
    // A smaller second byte would be an overlong form: E0 80 80 would spell U+0000 in three bytes.
    if (c == 0xE0 && c1 < 0xA0) return 0;
    if (c == 0xED && c1 > 0x9F) return 0;  // surrogates
    return cont(i + 1) && cont(i + 2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (i + 1 >= n) return 0;
    const unsigned char c1 = b(i + 1);
    if (c == 0xF0 && c1 < 0x90) return 0;
    // F4 90 80 80 would be 0x110000, one past the last code point.
    if (c == 0xF4 && c1 > 0x8F) return 0;
    return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  }
  return 0;
}

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  // ASCII runs eight bytes at a time.
  while (i + 8 <= s.size()) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    // The word is not consumed, so the loop below starts at its first byte and finds the exact
    // place of the non-ASCII one.
    if (word & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t len = utf8_sequence_length(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

bool is_ascii(std::string_view s) {
  std::uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    any |= word;
  }
  // The tail bytes land in the lowest byte of the word, whose top bit the mask also covers.
  for (; i < s.size(); ++i) any |= static_cast<unsigned char>(s[i]);
  return !(any & 0x8080808080808080ull);
}

std::string to_valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < n) {
    const size_t len = utf8_sequence_length(s, i);
    if (len) {
      out.append(s.data() + i, len);
      i += len;
      continue;
    }
    // Skip the maximal prefix of a valid sequence, then write one replacement character.
    const unsigned char c = b(i);
    // The lead byte is skipped in any case, so the loop always advances. E2 82 41 skips two bytes
    // and gives one U+FFFD, then "A".
    size_t skip = 1;
    int need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
      need = 1;
    else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    for (int k = 0; k < need && i + skip < n; ++k) {
      const unsigned char ck = b(i + skip);
      if (ck < lo || ck > hi) break;
      ++skip;
      // Only the second byte has a narrowed range; the later ones may be anything from 80 to BF.
      lo = 0x80;
      hi = 0xBF;
    }
    out += "\xEF\xBF\xBD";
    i += skip;
  }
  return out;
}

// Reads as many bytes as the lead byte announces, without looking at s.size(). E2 82 AC gives
// 0x2000 | 0x80 | 0x2C = U+20AC.
size_t decode_code_point(std::string_view s, size_t i, char32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[k])); };
  const char32_t c = b(i);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  if (c < 0xE0) {
    cp = ((c & 0x1F) << 6) | (b(i + 1) & 0x3F);
    return 2;
  }
  if (c < 0xF0) {
    cp = ((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
    return 3;
  }
  cp = ((c & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
  return 4;
}

bool is_unicode_whitespace(char32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view trim_unicode(std::string_view s) {
  // Most text neither starts nor ends with white space, and ASCII decides that at once.
  const auto plain_ascii = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    // A byte from 0x80 up may belong to a wide space such as U+00A0 (C2 A0), so it takes the slow
    // path.
    return b < 0x80 && b != ' ' && (b < 0x09 || b > 0x0D);
  };
  if (s.empty() || (plain_ascii(s.front()) && plain_ascii(s.back()))) return s;
  size_t begin = 0;
  while (begin < s.size()) {
    const size_t len = utf8_sequence_length(s, begin);
    if (len == 0) break;
    char32_t cp;
    decode_code_point(s, begin, cp);
    if (!is_unicode_whitespace(cp)) break;
    begin += len;
  }
  size_t end = s.size();
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const size_t len = utf8_sequence_length(s, start);
    // Stepping back over continuation bytes finds a possible lead byte; its sequence must end
    // exactly at `end`, otherwise the bytes are invalid and stay.
    if (len != end - start) break;
    char32_t cp;
    decode_code_point(s, start, cp);
    if (!is_unicode_whitespace(cp)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

static char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes outside ASCII must match exactly, so "Ä" and "ä" differ.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  return true;
}

bool ascii_istarts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && ascii_iequals(s.substr(0, prefix.size()), prefix);
}

bool ascii_iends_with(std::string_view s, std::string_view suffix) {
  // The size test comes first because the unsigned subtraction would wrap for a longer suffix.
  return s.size() >= suffix.size() && ascii_iequals(s.substr(s.size() - suffix.size()), suffix);
}

namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Decoded bytes are not scanned again, so "%2541" becomes "%41". The result need not be valid
// UTF-8.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_digit(s[i + 1]);
      const int lo = hex_digit(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

}  // namespace korvane
