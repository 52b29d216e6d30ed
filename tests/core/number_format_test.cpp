#include "core/number_format.h"

#include <cmath>
#include <limits>
#include <utility>

#include <gtest/gtest.h>

namespace korvane {
namespace {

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

TEST(NumberFormat, FixedIsExactWithTiesToEven) {
  EXPECT_EQ(format_fixed(0.5, 0), "0");
  EXPECT_EQ(format_fixed(1.5, 0), "2");
  EXPECT_EQ(format_fixed(0.125, 2), "0.12");
  EXPECT_EQ(format_fixed(1.0 / 3.0, 9), "0.333333333");
  EXPECT_EQ(format_fixed(-0.0, 3), "-0.000");
  EXPECT_EQ(format_fixed(1e300, 1).size(), 303u);
  EXPECT_EQ(format_fixed(std::nan(""), 9), "NaN");
}

TEST(NumberFormat, PaddedAndHex) {
  EXPECT_EQ(format_padded(7, 2), "07");
  EXPECT_EQ(format_padded(2024, 2), "2024");
  EXPECT_EQ(format_hex_upper(0xbeef, 4), "BEEF");
  EXPECT_EQ(format_hex_upper(0x1a, 4), "001A");
}

}  // namespace
}  // namespace korvane
