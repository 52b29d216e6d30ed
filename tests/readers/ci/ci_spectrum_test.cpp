/*
 * Tests how stored autopower values become a spectrum channel. Aps holds the inputs of one build
 * with usable defaults; a test changes what it needs, calls build(), and reads the channel and the
 * collected warnings. The cases cover when a square root is taken, how units are converted, when
 * an overall RMS is computed, and which quantity name is given for comparison.
 */
#include "readers/ci/ci_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvane::readers::ci {
namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();

struct Aps {
  std::vector<float> values = {4, 1, 9};
  std::string y_unit = "g";
  std::optional<std::string> quantity;
  MetadataMap params;
  std::string x_unit = "Hz";
  double x_start = 0, x_step = 0.5;
  std::vector<std::string> warnings;

  CiMeasurementChannel build() {
    // The component supplies location metadata. Its length of 3 stays fixed even when a test
    // passes 801 values, as the point count comes from the values.
    return build_ci_aps_channel(0, "APS(Ch1)", quantity, values, x_start, x_step, x_unit, y_unit, std::nullopt, params,
                                {"dat1", "ieeefloat4", 3, 0, 0, 0, 0}, warnings);
  }
};

TEST(CiSpectrum, AnalysisLines) {
  // The result is n * 225 / 256 rounded down: 801 gives 704.004, so 704. One point would give 0
  // and is raised to 1, while zero points stay 0.
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {{256, 225}, {801, 704}, {1600, 1406},
                                                           {1, 1},     {2, 1},     {0, 0}};
  for (const auto& [n, lines] : cases) EXPECT_EQ(ci_analysis_lines(n), lines) << n;
}

TEST(CiSpectrum, PowerAndUnits) {
  struct Case {
    const char* format;
    const char* unit;
    std::vector<double> y;  // for stored values 4, -1, NaN, 9
    const char* y_unit;
    const char* conversion;  // empty: none
  };
  const double k = 9807;
  // A root is taken when the format is power in any case, or when the trimmed unit ends in ^2,
  // even if the format says Linear. The format itself is not trimmed, so a trailing blank makes it
  // linear. Negative and NaN powers become 0; without a root they pass through. The unit loses its
  // blanks and its square when a root is taken, and g*s is then scaled to mm/s.
  const Case cases[] = {
      {"Power", "g", {2, 0, 0, 3}, "g", ""},
      {"Linear", " (g*s)^2 ", {2 * k, 0, 0, 3 * k}, "mm/s", "g*s -> mm/s (x9807)"},
      {"", "g*s^2", {2 * k, 0, 0, 3 * k}, "mm/s", "g*s -> mm/s (x9807)"},
      {"Linear", "g\xC2\xB7s", {4 * k, -k, NAN, 9 * k}, "mm/s", "g\xC2\xB7s -> mm/s (x9807)"},
      {"", "^2", {2, 0, 0, 3}, "", ""},
      {"power ", "g", {4, -1, NAN, 9}, "g", ""},
      {"POWER", " g ", {2, 0, 0, 3}, "g", ""},
      {"", " g ", {4, -1, NAN, 9}, " g ", ""},
  };
  for (const Case& c : cases) {
    Aps a;
    a.values = {4, -1, kNan, 9};
    a.y_unit = c.unit;
    a.params = {{"spectrum format", c.format}, {"amplitude scaling", "peak"}};
    const CiMeasurementChannel ch = a.build();
    ASSERT_EQ(ch.y.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      // NaN is not equal to itself, so it needs its own check.
      if (std::isnan(c.y[i]))
        EXPECT_TRUE(std::isnan(ch.y[i])) << c.unit;
      else
        EXPECT_EQ(ch.y[i], c.y[i]) << c.unit << " " << i;
    }
    EXPECT_EQ(ch.yUnit, c.y_unit) << c.unit;
    EXPECT_EQ(ch.metadata.at("storedUnit"), c.unit);
    EXPECT_EQ(ch.metadata.at("spectrumFormat"), c.format);
    if (*c.conversion)
      EXPECT_EQ(ch.metadata.at("unitConversion"), c.conversion);
    else
      EXPECT_EQ(ch.metadata.count("unitConversion"), 0u) << c.unit;
    // With peak scaling no overall RMS is attempted, so the missing window gives no warning
    // either.
    EXPECT_EQ(ch.amplitudeType, "Peak");
    EXPECT_EQ(ch.storedRms, std::nullopt);
    EXPECT_TRUE(a.warnings.empty());
  }
}

TEST(CiSpectrum, OverallRms) {
  std::vector<float> values(801);
  double sum = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<float>(i % 7) - 2.0f;  // some negative powers
    // Mirrors the rule under test: of 801 points the first 704 count, and negative powers add
    // nothing. The values run from -2 to 4, so 100 full cycles give 10 each and the last four
    // points add 1, for a sum of 1001.
    if (i < 704 && values[i] > 0) sum += values[i];
  }
  struct Case {
    std::optional<std::string> scaling, window;
    std::optional<double> rms;
    const char* warning;  // empty: none
  };
  // The sum is divided by 1.5 for a Hanning window and by 1 for a uniform one. Names match in any
  // case but are not trimmed, so a leading blank makes the window unknown. Scaling is looked at
  // first: without RMS there is neither a result nor a warning.
  const Case cases[] = {
      {"RMS", "Hanning", std::sqrt(sum / 1.5), ""},
      {"rms", "hann", std::sqrt(sum / 1.5), ""},
      {"RMS", "Uniform", std::sqrt(sum), ""},
      {"RMS", "RECTANGULAR", std::sqrt(sum), ""},
      {"RMS", "Flat top", std::nullopt,
       "APS 'APS(Ch1)' uses window 'Flat top'; Overall RMS was not calculated because its ENBW is not verified yet."},
      {"RMS", " Hanning", std::nullopt,
       "APS 'APS(Ch1)' uses window ' Hanning'; Overall RMS was not calculated because its ENBW is not verified yet."},
      {"RMS", "", std::nullopt,
       "APS 'APS(Ch1)' uses window 'unknown'; Overall RMS was not calculated because its ENBW is not verified yet."},
      {"RMS", std::nullopt, std::nullopt,
       "APS 'APS(Ch1)' uses window 'unknown'; Overall RMS was not calculated because its ENBW is not verified yet."},
      {"Peak", "Hanning", std::nullopt, ""},
      {"Linear", "Hanning", std::nullopt, ""},
      {std::nullopt, "Hanning", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    Aps a;
    a.values = values;
    a.params = {{"spectrum format", "Power"}};
    if (c.scaling) a.params["amplitude scaling"] = *c.scaling;
    if (c.window) a.params["window type"] = *c.window;
    const CiMeasurementChannel ch = a.build();
    EXPECT_EQ(ch.storedRms, c.rms) << c.window.value_or("-");
    if (*c.warning)
      EXPECT_EQ(a.warnings, std::vector<std::string>{c.warning});
    else
      EXPECT_TRUE(a.warnings.empty());
    if (c.rms) {
      EXPECT_EQ(ch.metadata.at("analysisLines"), "704");
      // The limit is the line count times the step: 704 * 0.5 Hz.
      EXPECT_EQ(ch.metadata.at("analysisMaxHz"), "352");
      EXPECT_EQ(ch.metadata.at("overallRmsSource"), "calculated from CI Power spectrum");
      EXPECT_EQ(ch.metadata.at("analysisLinesRule"), "derived: storedPoints * 225 / 256");
    } else {
      EXPECT_EQ(ch.metadata.count("analysisLines"), 0u);
    }
  }
  // The window whose name sorts first decides; g·s multiplies the overall RMS too.
  Aps a;
  // Two points leave one analysis line, so the sum is 1 and the uniform window keeps it at 1. Had
  // Flat top been chosen, there would be no RMS.
  a.values = {1, 1};
  a.y_unit = "(g*s)^2";
  a.params = {{"Window Type", "Uniform"}, {"window type", "Flat top"}, {"amplitude scaling", "RMS"}};
  EXPECT_EQ(a.build().storedRms, 9807 * std::sqrt(1.0));
  EXPECT_EQ(a.build().amplitudeType, "RMS");
}

TEST(CiSpectrum, ComparisonQuantityAndAxis) {
  struct Case {
    std::optional<std::string> quantity;
    const char* format;
    std::optional<std::string> atfx_name, comparison;
  };
  // The stored name is trimmed. For power, the text from ^2 on is dropped before comparing, and a
  // known quantity gets its standard spelling; other names stay as they are. If nothing is left,
  // the key is omitted instead of being written empty.
  const Case cases[] = {
      {" velocity^2 ", "Power", "velocity^2", "Velocity"},
      {"Acceleration^2N", "Power", "Acceleration^2N", "Acceleration"},
      {" velocity^2 ", "Linear", "velocity^2", "velocity^2"},
      {"DISPLACEMENT", "Linear", "DISPLACEMENT", "Displacement"},
      {"Force", "Linear", "Force", "Force"},
      {"^2", "Power", "^2", std::nullopt},
      {"  ", "Power", std::nullopt, std::nullopt},
      {std::nullopt, "Power", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Aps a;
    a.quantity = c.quantity;
    a.params = {{"spectrum format", c.format}};
    const MetadataMap md = a.build().metadata;
    const auto get = [&](const char* key) -> std::optional<std::string> {
      const auto it = md.find(key);
      return it == md.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    EXPECT_EQ(get("atfxQuantityName"), c.atfx_name) << c.quantity.value_or("-");
    EXPECT_EQ(get("comparisonQuantity"), c.comparison) << c.quantity.value_or("-");
  }
  Aps a;
  // An empty axis unit falls back to Hz, and the start of 5 is kept in the x values.
  a.x_unit = "";
  a.x_start = 5;
  const CiMeasurementChannel ch = a.build();
  EXPECT_EQ(ch.id, "ci-1");
  EXPECT_EQ(ch.xUnit, "Hz");
  EXPECT_EQ(ch.x, (std::vector<double>{5, 5.5, 6}));
  EXPECT_EQ(ch.amplitudeType, "Unknown");
  EXPECT_EQ(ch.description, "Crystal Instruments APS / Autopower Spectrum");
  EXPECT_EQ(ch.metadata.at("dF"), "0.5");
  EXPECT_EQ(ch.metadata.at("measurementQuantityName"), "APS(Ch1)");
  EXPECT_EQ(ch.metadata.at("storedPointCount"), "3");
  EXPECT_EQ(ch.metadata.at("datOffset"), "0");
}

}  // namespace
}  // namespace korvane::readers::ci
