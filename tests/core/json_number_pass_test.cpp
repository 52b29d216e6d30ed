#include "core/json_number_pass.h"

#include <string>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(JsonNumberPass, RewritesNegativeZeroAndIntegersBeyond64Bits) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: unchanged
  };
  const Case cases[] = {
      {"-0", "-0.0"},
      {"[-0,0,-0]", "[-0.0,0,-0.0]"},
      {R"({"k":-0})", R"({"k":-0.0})"},
      {"18446744073709551615", nullptr},  // the largest u64
      {"18446744073709551616", "18446744073709551616.0"},
      {"-9223372036854775808", nullptr},  // the smallest i64
      {"-9223372036854775809", "-9223372036854775809.0"},
      {"1234567890123456789", nullptr},  // 19 digits within range
      {"123456789012345678901234567890", "123456789012345678901234567890.0"},
      {"-0.0", nullptr},
      {"-0.5", nullptr},
      {"-0e3", nullptr},
      {"1e-0", nullptr},  // an exponent's digits are copied as they are
      {"18446744073709551616e0", nullptr},
      {"184467440737095516160.5", nullptr},
      {"-01", nullptr},                                    // not a number token simdjson accepts; left for it to refuse
      {R"(["-0","a\"-0",-0])", R"(["-0","a\"-0",-0.0])"},  // strings are copied, escapes too
      {R"("-0)", nullptr},                                 // an unterminated string
      {"-", nullptr},
      {"", nullptr},
      {"true,null", nullptr},
  };
  for (const Case& c : cases) {
    std::string out = "stale";
    const bool changed = normalize_numbers(c.in, out);
    EXPECT_EQ(changed, c.out != nullptr) << c.in;
    EXPECT_EQ(out, c.out ? c.out : c.in) << c.in;
  }
}

TEST(JsonNumberPass, NegativeZeroIsSeenOnlyAsItsOwnToken) {
  const std::pair<const char*, bool> cases[] = {
      {"-0", true},    {"[1,-0]", true},  {"-0}", true},   {"1e-05", false}, {"1E-0", false},
      {"-0.5", false}, {"-01", false},    {"-0e1", false}, {"-0E1", false},  {"", false},
      {"-", false},    {"1e-0,-0", true}, {"x-0", true},  // a string's text may give a false yes
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(may_hold_negative_zero(text), expected) << text;
}

}  // namespace
}  // namespace korvane
