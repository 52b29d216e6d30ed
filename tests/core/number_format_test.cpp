/*
 * Pins the exact text that the number writers produce. Small tables cover the forms for doubles
 * and floats, fixed decimals, padding and hex, while put_shortest is held against std::to_chars on
 * chosen edge values and 200,000 generated ones. Texts are compared rather than values, so the
 * sign of a zero and the spelling of NaN count too.
 */
#include "core/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// One value and its two texts. The display form writes all digits out and has no exponent; the
// other marks whole numbers with ".0" and turns scientific at the ends, as 1e16 and 1e-6 show
// against 1234567890123456.0 and 0.00001.
struct DoubleCase {
  double v;
  const char* display;  // "{}"
  const char* ryu;      // the JSON reader's description of a float
};

TEST(NumberFormat, DoubleForms) {
  const double inf = std::numeric_limits<double>::infinity();
  const DoubleCase cases[] = {
      {0.0, "0", "0.0"},
      {-0.0, "-0", "-0.0"},
      {1.0, "1", "1.0"},
      {-1.0, "-1", "-1.0"},
      {0.1, "0.1", "0.1"},
      {1000.0, "1000", "1000.0"},
      {1e23, "100000000000000000000000", "1e23"},
      {18446744073709551616.0, "18446744073709552000", "1.8446744073709552e19"},
      {1e16, "10000000000000000", "1e16"},
      {1234567890123456.0, "1234567890123456", "1234567890123456.0"},
      {0.0001, "0.0001", "0.0001"},
      {0.00001, "0.00001", "0.00001"},
      {0.000001, "0.000001", "1e-6"},
      {1.5e-7, "0.00000015", "1.5e-7"},
      {123.456, "123.456", "123.456"},
      {std::nan(""), "NaN", "NaN"},
      {inf, "inf", "inf"},
      {-inf, "-inf", "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_double(c.v), c.display) << c.display;
    EXPECT_EQ(format_ryu(c.v), c.ryu) << c.ryu;
  }
}

TEST(NumberFormat, FloatFormsUseTheFloatsOwnDigits) {
  const float inf = std::numeric_limits<float>::infinity();
  // The digits are the fewest that single out the float, and zeros fill the rest: the largest
  // float needs only 34028235, followed by 31 zeros.
  const std::pair<float, const char*> cases[] = {
      {0.1f, "0.1"},  // widened to double it would print 0.10000000149011612
      {-0.0f, "-0"},
      {-1.0f, "-1"},
      {16777216.0f, "16777216"},
      {3.4028235e38f, "340282350000000000000000000000000000000"},
      {1e-45f, "0.000000000000000000000000000000000000000000001"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {-inf, "-inf"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(format_float(v), text) << text;
}

// Numbers of few digits, as files hold them, across the range of exponents and at the edges of
// the fixed and the scientific form: the text of std::to_chars, written with room to spare (stores
// of fixed size) and with the least room.
TEST(NumberFormat, ShortestIsTheTextOfToChars) {
  // The nextafter entries sit one double below 1e-8 and 1e15, so both sides of each edge are
  // tried. 0.1 + 0.2 needs all 17 digits, 5e-324 is the smallest double above zero, and
  // -2.2250738585072014e-308 has a long text of 24 characters with sign and three-digit exponent.
  std::vector<double> xs{0.0,
                         -0.0,
                         1e-8,
                         std::nextafter(1e-8, 0.0),
                         1e15,
                         std::nextafter(1e15, 0.0),
                         999999999999999.0,
                         99999999999999.9,
                         0.1,
                         0.3,
                         0.1 + 0.2,
                         1e5,
                         123456,
                         1e-5,
                         1.5e-5,
                         0.001,
                         0.0012,
                         120000,
                         1200000,
                         1e21,
                         5e-324,
                         -2.2250738585072014e-308,
                         2.5,
                         100,
                         1e-4,
                         12e-4,
                         123e-4};
  // The fixed seed gives the same numbers on each run, so a failure can be repeated.
  std::mt19937_64 rng(5);
  for (int i = 0; i < 200'000; ++i) {
    const int digits = 1 + static_cast<int>(rng() % 17);
    // At most 17 digits keeps the limit at 10^17, which fits in 64 bits.
    std::uint64_t limit = 1;
    for (int d = 0; d < digits; ++d) limit *= 10;
    const std::uint64_t mantissa = rng() % limit;
    // Taking the digit count off bounds the size of the number whatever its length: with 3 digits
    // and a draw of 20 the exponent is 5, so 123 becomes 1.23e7. All values stay below 1e15, and
    // the exponent runs from -29 to 14, far from where std::stod would throw for range.
    const int exponent = static_cast<int>(rng() % 28) - 12 - digits;
    double v = static_cast<double>(mantissa) * std::pow(10.0, exponent);  // near, not always at, a short decimal
    // Odd rounds parse the decimal text, which gives the double nearest to it; the product with a
    // power of ten above may land beside it.
    if (i % 2) v = std::stod(std::to_string(mantissa) + "e" + std::to_string(exponent));
    // Every third value moves to a neighbouring double, up or towards zero, which often takes 16
    // or 17 digits to write.
    if (i % 3 == 0) v = std::nextafter(v, i % 4 ? 1e300 : 0.0);
    xs.push_back(rng() % 2 ? -v : v);
  }
  for (double x : xs) {
    char want[kShortestBound];
    const std::string_view expected(want,
                                    static_cast<std::size_t>(std::to_chars(want, want + sizeof want, x).ptr - want));
    char roomy[64], tight[kShortestBound];
    const std::string_view with_room(roomy,
                                     static_cast<std::size_t>(put_shortest(roomy, roomy + sizeof roomy, x) - roomy));
    const std::string_view least(tight, static_cast<std::size_t>(put_shortest(tight, tight + sizeof tight, x) - tight));
    ASSERT_EQ(with_room, expected);
    ASSERT_EQ(least, expected);
  }
}

// 0.5, 1.5 and 0.125 are held exactly in binary, so they are true ties and go to the even last
// digit: 0, 2 and 0.12.
TEST(NumberFormat, FixedIsExactWithTiesToEven) {
  EXPECT_EQ(format_fixed(0.5, 0), "0");
  EXPECT_EQ(format_fixed(1.5, 0), "2");
  EXPECT_EQ(format_fixed(0.125, 2), "0.12");
  EXPECT_EQ(format_fixed(1.0 / 3.0, 9), "0.333333333");
  EXPECT_EQ(format_fixed(-0.0, 3), "-0.000");
  // 301 digits before the point, the point, and one decimal make 303.
  EXPECT_EQ(format_fixed(1e300, 1).size(), 303u);
  EXPECT_EQ(format_fixed(std::nan(""), 9), "NaN");
}

TEST(NumberFormat, PaddedAndHex) {
  EXPECT_EQ(format_padded(7, 2), "07");
  // The width is a minimum: a longer number is not cut.
  EXPECT_EQ(format_padded(2024, 2), "2024");
  EXPECT_EQ(format_hex_upper(0xbeef, 4), "BEEF");
  EXPECT_EQ(format_hex_upper(0x1a, 4), "001A");
}

}  // namespace
}  // namespace korvane
