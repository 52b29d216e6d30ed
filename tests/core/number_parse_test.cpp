/*
 * Holds the number parsers to their grammars and to correctly rounded results. parse_decimal and
 * parse_unsigned_decimal must use up the whole text, while parse_decimal_prefix and
 * parse_json_number return where the number ends, or nullptr when there is none. Tables fix what
 * is accepted, and seeded random texts are compared with std::from_chars, directly or through
 * from_chars_value, which settles its range errors.
 */
#include "core/number_parse.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace korvane {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Case {
  const char* text;
  std::optional<double> value;  // none: refused; NaN is checked separately
};

TEST(NumberParse, AcceptsTheGrammarAndNothingElse) {
  // A number out of range is not refused: 1e400 becomes infinity and 1e-400 zero. A part left
  // hanging, as in "1e" or "1e+", refuses the whole text, and so do spaces at either end. The last
  // row is a digit outside ASCII.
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
  // -0.0 equals 0.0 under ==, so the table cannot see a lost sign; signbit can.
  EXPECT_TRUE(std::signbit(*parse_decimal("-1e-400")));
  EXPECT_TRUE(std::signbit(*parse_decimal("-0")));
  // NaN is unequal to itself, so these texts need a check of their own instead of a table row.
  for (const char* t : {"nan", "NaN", "-nan", "+NAN"}) {
    const auto v = parse_decimal(t);
    ASSERT_TRUE(v) << t;
    EXPECT_TRUE(std::isnan(*v)) << t;
  }
}

// A number read where it stands: where it ends, or nothing when no number begins there.
TEST(NumberParse, PrefixEndsWhereTheNumberDoes) {
  // An unfinished exponent spoils the number: "1e;" gives none, not 1 ending before the "e". A
  // second point just ends it, so "1.2.3" is 1.2 ending at 3. Unlike parse_decimal, this parser
  // takes no "inf".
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
    // No accepted row expects -1, so a parser that returned an end without storing a value would
    // be caught.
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
  // These are all the decimal digits of the double nearest to 0.1, far more than 64 bits can
  // gather.
  EXPECT_EQ(*parse_decimal("0.1000000000000000055511151231257827021181583404541015625"), 0.1);
  // 17 digits and 292 zeros make a whole number of 309 digits, the largest double; one zero more
  // makes it ten times larger, past the range.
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
    // Up to 3 leading zeros and 24 digits, with a point anywhere from before the first to after
    // the last, so ".5" and "5." both turn up. With exponents of at most 30 either way, the
    // numbers stay far inside the range of a double, and from_chars has no range error to report
    // here.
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
  // 2^53 + 1 lies halfway between two doubles and goes to the even one, 2^53; 2^53 + 3 is the next
  // such tie and goes up to 2^53 + 4.
  EXPECT_EQ(*parse_decimal("9007199254740993"), 9007199254740992.0);
  EXPECT_EQ(*parse_decimal("9007199254740995"), 9007199254740996.0);
  // 10^22 is the largest power of ten that a double holds exactly; 1e23 already has to be rounded.
  EXPECT_EQ(*parse_decimal("1e22"), 1e22);
  EXPECT_EQ(*parse_decimal("1e23"), 1e23);
  EXPECT_EQ(*parse_decimal("8.589973e9"), 8589973000.0);
}

// The general parse's answer for `text`, as parse_decimal gives it (a range error is an
// infinity or a zero by the size of the number).
double from_chars_value(const std::string& text) {
  // The sign is set aside and put back last, so "-1e-400" comes out as -0.0 and not 0.0.
  const bool negative = text[0] == '-';
  const char* body = text.data() + (negative ? 1 : 0);
  double v = 0;
  const auto r = std::from_chars(body, text.data() + text.size(), v);
  // from_chars leaves v untouched on a range error, so the exponent's sign decides: "1e-400" is
  // too small and gives 0, "1e400" too large and gives infinity. This holds for texts whose size
  // the exponent settles, as the ones made below.
  if (r.ec == std::errc::result_out_of_range) {
    const auto e = text.find_first_of("eE");
    v = e != std::string::npos && text[e + 1] == '-' ? 0.0 : kInf;
  }
  return negative ? -v : v;
}

// Digit strings of 1 to 19 digits over the whole range of exponents, 19-digit strings next to
// the halfway points between neighbouring doubles (where the fast conversion must give up or be
// exact), and every double's shortest and 17-digit texts: bit for bit the general parse's values.
TEST(NumberParse, ConvertsExactlyOverTheWholeRange) {
  std::mt19937_64 rng(11);
  const auto bits_of = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  std::vector<std::string> texts;
  for (int n = 0; n < 200000; ++n) {
    const int digits = 1 + static_cast<int>(rng() % 19);
    std::string text = (rng() & 1) ? "-" : "";
    // The first digit is never 0, so the text has as many significant digits as were drawn.
    text += static_cast<char>('1' + rng() % 9);
    for (int i = 1; i < digits; ++i) text += static_cast<char>('0' + rng() % 10);
    // Exponents from -360 to 339 pass both ends of the range, so overflow and underflow are met as
    // well.
    text += "e" + std::to_string(static_cast<int>(rng() % 700) - 360);
    texts.push_back(std::move(text));
  }
  for (int n = 0; n < 100000; ++n) {
    // The modulus is the bit pattern of the largest double, so the remainder is that of any
    // smaller non-negative one, and its upper neighbour is finite.
    const double a = std::bit_cast<double>(rng() % 0x7FEFFFFFFFFFFFFFu);
    // Widening comes before the sum because the midpoint needs one bit more than a double has, and
    // the sum of two large doubles could overflow.
    const long double halfway = (static_cast<long double>(a) + std::nextafter(a, kInf)) / 2;  // exact
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.18Le", halfway);
    texts.emplace_back(buf);
    char* e = std::strchr(buf, 'e');
    // A last digit of 9 would need a carry, so it stays, and the same text is added a second time.
    if (e[-1] < '9') ++e[-1];  // a little above the halfway point
    texts.emplace_back(buf);
    char shortest[32];
    texts.emplace_back(shortest, std::to_chars(shortest, shortest + sizeof shortest, a).ptr);
    // 17 significant digits are enough to tell any double from its neighbours.
    std::snprintf(buf, sizeof buf, "%.16e", a);
    texts.emplace_back(buf);
  }
  // Several rows are pairs around a limit. Half the smallest double lies between
  // 2.4703282292062327e-324, which gives zero, and the text ending in 8, which gives
  // 4.9406564584124654e-324. Likewise 1.7976931348623158e308 still rounds to the largest double,
  // while the text ending in 9 overflows.
  for (const char* edge :
       {"2.2250738585072011e-308", "2.2250738585072014e-308", "4.9406564584124654e-324", "2.4703282292062328e-324",
        "2.4703282292062327e-324", "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
        "9007199254740993", "1e-342", "1e-343", "9999999999999999999e-343", "1e308", "1e309", "18446744073709551615",
        "18446744073709551616", "0.0000000000000000000000000000001", "123456789012345678901e-20"})
    texts.emplace_back(edge);
  for (const std::string& text : texts) {
    const auto v = parse_decimal(text);
    ASSERT_TRUE(v) << text;
    // Comparing bits also tells -0.0 from 0.0.
    ASSERT_EQ(bits_of(*v), bits_of(from_chars_value(text))) << text;
  }
}

// JSON's grammar is stricter than the text readers': the same values where both read a number.
TEST(NumberParse, JsonNumbers) {
  // Overflow is refused here, where parse_decimal gives infinity, but underflow still gives a zero
  // with its sign. "1." is refused as a whole, not read as 1 ending before the point, while "01"
  // ends after its 0.
  const struct {
    const char* text;
    int end;  // -1: none
    double value;
  } cases[] = {
      {"0", 1, 0.0},
      {"-0", 2, -0.0},
      {"-0.0e-0", 7, -0.0},
      {"12.5,", 4, 12.5},
      {"1E+2]", 4, 100},
      {"1e-400", 6, 0.0},
      {"-1e-400", 7, -0.0},
      {"01", 1, 0},  // the 0; the 1 is the caller's
      {"18446744073709551616", 20, 18446744073709551616.0},
      {"-9223372036854775809", 20, -9223372036854775808.0},
      {"1.7976931348623157e308", 22, std::numeric_limits<double>::max()},
      {"1e400", -1, 0},
      {"-1.7976931348623159e308", -1, 0},
      {"+1", -1, 0},
      {".5", -1, 0},
      {"1.", -1, 0},
      {"1.e5", -1, 0},
      {"1e", -1, 0},
      {"1e+", -1, 0},
      {"-", -1, 0},
      {"inf", -1, 0},
      {"", -1, 0},
  };
  for (const auto& c : cases) {
    const std::string_view text(c.text);
    double v = -1;
    const char* end = parse_json_number(text.data(), text.data() + text.size(), v);
    if (c.end < 0) {
      EXPECT_EQ(end, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(end, nullptr) << c.text;
    EXPECT_EQ(end - text.data(), c.end) << c.text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(c.value)) << c.text;
  }
}

TEST(NumberParse, UnsignedDecimal) {
  // A value of 2^64 is refused, not wrapped round to 0. A single plus sign is allowed, a minus
  // never.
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
