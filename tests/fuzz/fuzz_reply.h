// The property every fuzz target asserts beyond "no crash": what a command would reply is valid
// JSON (a result's text) or a message text (not empty, valid UTF-8). A reply that is neither
// stops the run as a crash, which the fuzzer reports with its input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/result.h"
#include "core/text.h"

namespace korvane::fuzzing {

// A check of the JSON grammar (RFC 8259) on its own, strings valid UTF-8: any number the grammar
// allows passes (a parser's range, as simdjson's of 64-bit integers, is no concern of the text).
class JsonGrammar {
 public:
  static bool holds(std::string_view text) {
    JsonGrammar g{text};
    if (!g.value(0)) return false;
    g.space();
    return g.at_ == text.size();
  }

 private:
  explicit JsonGrammar(std::string_view text) : s_(text) {}

  bool more() const { return at_ < s_.size(); }
  void space() {
    while (more() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
  }
  bool take(std::string_view word) {
    if (s_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  bool digits() {
    const std::size_t from = at_;
    while (more() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
    return at_ > from;
  }
  bool number() {
    take("-");
    if (!take("0")) {
      if (!more() || s_[at_] < '1' || s_[at_] > '9') return false;
      digits();
    }
    if (take(".") && !digits()) return false;
    if (take("e") || take("E")) {
      if (!take("+")) take("-");
      if (!digits()) return false;
    }
    return true;
  }
  static bool hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
  bool string() {
    if (!take("\"")) return false;
    const std::size_t from = at_;
    while (more() && s_[at_] != '"') {
      const auto c = static_cast<unsigned char>(s_[at_++]);
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (!more()) return false;
      const char e = s_[at_++];
      if (e == 'u') {
        for (int k = 0; k < 4; ++k)
          if (!more() || !hex(s_[at_++])) return false;
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return false;
      }
    }
    if (!more() || !is_valid_utf8(s_.substr(from, at_ - from))) return false;
    ++at_;
    return true;
  }
  bool value(int depth) {
    if (depth > 256) return false;
    space();
    if (!more()) return false;
    switch (s_[at_]) {
      case '{':
        ++at_;
        space();
        if (take("}")) return true;
        for (;;) {
          space();
          if (!string()) return false;
          space();
          if (!take(":") || !value(depth + 1)) return false;
          space();
          if (take("}")) return true;
          if (!take(",")) return false;
        }
      case '[':
        ++at_;
        space();
        if (take("]")) return true;
        for (;;) {
          if (!value(depth + 1)) return false;
          space();
          if (take("]")) return true;
          if (!take(",")) return false;
        }
      case '"': return string();
      case 't': return take("true");
      case 'f': return take("false");
      case 'n': return take("null");
      default: return number();
    }
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

inline void expect_json(std::string_view json) {
  if (!JsonGrammar::holds(json)) __builtin_trap();
}

inline void expect_message(std::string_view message) {
  if (message.empty() || !is_valid_utf8(message)) __builtin_trap();
}

// A writer's JSON text; from a writer that may fail, its text or its message.
template <typename Text>
void expect_written(const Text& text) {
  if constexpr (std::is_convertible_v<const Text&, std::string_view>) {
    expect_json(text);
  } else if (text.ok()) {
    expect_json(*text);
  } else {
    expect_message(text.error());
  }
}

// A result without a JSON form of its own: only its message is checked.
template <typename R>
void expect_reply(const R& r) {
  if (!r.ok()) expect_message(r.error());
}

// A result whose JSON text `json(value)` gives (the value may be given up to it).
template <typename R, typename Json>
void expect_reply(R& r, Json&& json) {
  if (r.ok()) {
    expect_written(json(*r));
  } else {
    expect_message(r.error());
  }
}

}  // namespace korvane::fuzzing
