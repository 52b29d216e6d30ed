#include "core/number_parse.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace korvane {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Case {
  const char* text;
  std::optional<double> value;  // none: refused; NaN is checked separately
};

TEST(NumberParse, AcceptsTheGrammarAndNothingElse) {
  const Case cases[] = {
      {"10", 10.0},
      {"+5", 5.0},
      {"-0.5", -0.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"1E-3", 0.001},
      {"1e+3", 1000.0},
      {"-.5e1", -5.0},
      {"007", 7.0},
      {"inf", kInf},
      {"-Infinity", -kInf},
      {"+INF", kInf},
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1e-400", 0.0},
      {"0.1", 0.1},
      {"4e-320", 4e-320},
      {"", std::nullopt},
      {"+", std::nullopt},
      {".", std::nullopt},
      {"-.", std::nullopt},
      {"1e", std::nullopt},
      {"e5", std::nullopt},
      {"1e+", std::nullopt},
      {"0x10", std::nullopt},
      {"1,5", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.2.3", std::nullopt},
      {"infinit", std::nullopt},
      {"nan(1)", std::nullopt},
      {"++1", std::nullopt},
      {"1d", std::nullopt},
      {"١", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto v = parse_decimal(c.text);
    ASSERT_EQ(v.has_value(), c.value.has_value()) << c.text;
    if (v) {
      EXPECT_EQ(*v, *c.value) << c.text;
    }
  }
  EXPECT_TRUE(std::signbit(*parse_decimal("-1e-400")));
  EXPECT_TRUE(std::signbit(*parse_decimal("-0")));
  for (const char* t : {"nan", "NaN", "-nan", "+NAN"}) {
    const auto v = parse_decimal(t);
    ASSERT_TRUE(v) << t;
    EXPECT_TRUE(std::isnan(*v)) << t;
  }
}

// A number read where it stands: where it ends, or nothing when no number begins there.
TEST(NumberParse, PrefixEndsWhereTheNumberDoes) {
  const struct {
    const char* text;
    int end;  // -1: none
    double value;
  } cases[] = {
      {"1.5;2", 3, 1.5},  {"-2e3,x", 4, -2000},
      {"7", 1, 7},        {"+.5 ", 3, 0.5},
      {"5.e1;", 4, 50},   {"12 3", 2, 12},
      {"1.2.3", 3, 1.2},  {"1e400;", 5, kInf},
      {"1e-400", 6, 0.0}, {"0.1000000000000000055511151231257827", 36, 0.1},
      {"1e;", -1, 0},     {"1e+", -1, 0},
      {".;", -1, 0},      {"", -1, 0},
      {"-", -1, 0},       {"inf", -1, 0},
      {" 1", -1, 0},      {"e5", -1, 0},
  };
  for (const auto& c : cases) {
    const std::string_view text(c.text);
    double v = -1;
    const char* end = parse_decimal_prefix(text.data(), text.data() + text.size(), v);
    if (c.end < 0) {
      EXPECT_EQ(end, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(end, nullptr) << c.text;
    EXPECT_EQ(end - text.data(), c.end) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(NumberParse, RoundsLongDigitStringsCorrectly) {
  EXPECT_EQ(*parse_decimal("0.1000000000000000055511151231257827021181583404541015625"), 0.1);
  const std::string largest = "17976931348623157" + std::string(292, '0');  // 1.7976931348623157e308
  EXPECT_EQ(*parse_decimal(largest), std::numeric_limits<double>::max());
  EXPECT_EQ(*parse_decimal(largest + "0"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(*parse_decimal("0." + std::string(400, '0') + "1"), 0.0);
}

// The short-number path against the general parse, on digit strings around its limits (2^53,
// 10^22, 19 gathered digits, leading and trailing zeros).
TEST(NumberParse, AgreesWithTheGeneralParse) {
  std::mt19937_64 rng(7);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int n = 0; n < 20000; ++n) {
    std::string text(static_cast<size_t>(pick(0, 3)), '0');
    const int digits = pick(1, 24);
    for (int i = 0; i < digits; ++i) text += static_cast<char>('0' + pick(0, 9));
    if (pick(0, 1)) text.insert(static_cast<size_t>(pick(0, static_cast<int>(text.size()))), ".");
    if (pick(0, 1)) text += "e" + std::to_string(pick(-30, 30));
    double expected = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    const auto v = parse_decimal(text);
    ASSERT_TRUE(v) << text;
    ASSERT_EQ(*v, expected) << text;
  }
  EXPECT_EQ(*parse_decimal("9007199254740993"), 9007199254740992.0);
  EXPECT_EQ(*parse_decimal("9007199254740995"), 9007199254740996.0);
  EXPECT_EQ(*parse_decimal("1e22"), 1e22);
  EXPECT_EQ(*parse_decimal("1e23"), 1e23);
  EXPECT_EQ(*parse_decimal("8.589973e9"), 8589973000.0);
}

TEST(NumberParse, UnsignedDecimal) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"0", 0},
      {"+42", 42},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"1.0", std::nullopt},
      {" 1", std::nullopt},
      {"++1", std::nullopt},
      {"١", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_unsigned_decimal(text), value) << text;
}

}  // namespace
}  // namespace korvane
