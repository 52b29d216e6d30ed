/*
 * Tests the parameter helpers and the builder for equidistant channels, which serves both time
 * waveforms and RPM trends. The local build() fills in the arguments a case does not care about.
 * Time data is converted to mm/s where its unit asks for it, given an overall RMS, and thinned for
 * display when long. An RPM trend keeps its samples and unit, gets no RMS, and is shown from 0.
 */
#include "readers/ci/ci_waveform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "readers/ci/ci_parameters.h"

namespace korvane::readers::ci {
namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The initial offset of 16 and the value offset of 8 add up to the datOffset of 24 expected below.
// The length of 0 does not matter, as the sample count comes from the values.
AtfxExternalComponent component() { return {"dat1", "ieeefloat4", 0, 16, 0, 0, 8}; }

CiMeasurementChannel build(std::string_view kind, const std::vector<float>& values, const std::string& y_unit = "g",
                           double x_start = 0, double x_step = 0.5, const std::string& x_unit = "s",
                           std::optional<double> rate = std::nullopt, const MetadataMap& params = {}) {
  // The index counts from 0 and the id from 1, so index 1 becomes ci-2.
  return build_ci_equidistant_channel(1, "Block(Ch1)", kind, values, x_start, x_step, x_unit, y_unit, rate, params,
                                      component());
}

TEST(CiParameters, GSecondsUnit) {
  // Letter case and inner spaces are ignored, and blanks at the ends are trimmed, including the
  // Unicode em space. A tab inside is not ignored. A squared unit doesn't match, so a power unit
  // has to lose its square before this check.
  const std::pair<const char*, bool> cases[] = {
      {"gs", true},     {"g*s", true},  {"G\xC2\xB7S", true}, {"g * s", true}, {" \tg*s\xE2\x80\x83", true},
      {"g/s", false},   {"g-s", false}, {"g\ts", false},      {"g", false},    {"", false},
      {"g*s^2", false},
  };
  for (const auto& [unit, expected] : cases) EXPECT_EQ(is_g_seconds_unit(unit), expected) << unit;
}

TEST(CiParameters, LookupCopyAndDatKeys) {
  const MetadataMap params = {{"Window Type", "Hanning "},
                              {"window type", "Uniform"},
                              {"NVH_TYPE", "Equidistant"},
                              {"_ci_sample rate", "2048"},
                              {"other", "x"},
                              {"number of averages", ""}};
  // Keys match whole and in any case. Two keys fit here; the capital W sorts first, so its value
  // wins, trailing blank included.
  EXPECT_EQ(find_ci_parameter(params, "window type"), "Hanning ");
  EXPECT_EQ(find_ci_parameter(params, "window"), std::nullopt);
  MetadataMap md;
  // Known keys are copied under one fixed spelling, even when their value is empty. The key
  // "other" is not among them and is dropped.
  copy_ci_parameters(params, md);
  EXPECT_EQ(md, (MetadataMap{{"_CI_sample rate", "2048"},
                             {"nvh_type", "Equidistant"},
                             {"number of averages", ""},
                             {"window type", "Hanning "}}));

  MetadataMap keys;
  // Adding the value offset of 1 to the largest 64-bit number would wrap to 0; datOffset stays at
  // the maximum instead.
  write_dat_location_keys({"x", "IEEEFLOAT8", 3, UINT64_MAX, 7, 2, 1}, keys);
  EXPECT_EQ(keys, (MetadataMap{{"atfxDataType", "IEEEFLOAT8"},
                               {"datBlockSize", "7"},
                               {"datInitialOffset", "18446744073709551615"},
                               {"datOffset", "18446744073709551615"},
                               {"datValueOffset", "1"},
                               {"datValuesPerBlock", "2"}}));
}

TEST(CiWaveform, TimeWaveformInGSeconds) {
  const CiMeasurementChannel c = build("time", {3, kNan, -4, kInf}, "G\xC2\xB7S", 2, 0.0005, "", 2048,
                                       {{"Window Type", "Hanning "}, {"nvh_type", "Equidistant"}});
  EXPECT_EQ(c.id, "ci-2");
  EXPECT_EQ(c.dataType, "time");
  EXPECT_EQ(c.xUnit, "s");
  EXPECT_EQ(c.yUnit, "mm/s");
  EXPECT_EQ(c.x, (std::vector<double>{2, 2.0005, 2.001, 2.0015}));
  ASSERT_EQ(c.y.size(), 4u);
  EXPECT_EQ(c.y[0], 3 * 9807.0);
  EXPECT_TRUE(std::isnan(c.y[1]));
  EXPECT_EQ(c.y[3], std::numeric_limits<double>::infinity());
  // NaN and infinity stay in y but are left out of both the sum and the count: (9 + 16) / 2 = 12.5
  // under the root.
  EXPECT_EQ(c.storedRms, 9807 * std::sqrt(25.0 / 2));
  // The rate follows from the step, 1 / 0.0005 = 2000. The stored rate of 2048 is reported in
  // ciSamplingRate and does not override it.
  EXPECT_EQ(c.sampleRate, 2000);
  EXPECT_EQ(c.amplitudeType, "Unknown");
  EXPECT_EQ(c.description, "Crystal Instruments equidistant time waveform");
  EXPECT_EQ(c.metadata, (MetadataMap{{"atfxDataType", "ieeefloat4"},
                                     {"ciSamplingRate", "2048"},
                                     {"dX", "0.0005"},
                                     {"datBlockSize", "0"},
                                     {"datInitialOffset", "16"},
                                     {"datOffset", "24"},
                                     {"datValueOffset", "8"},
                                     {"datValuesPerBlock", "0"},
                                     {"displayPointCount", "4"},
                                     {"effectiveSampleRate", "2000"},
                                     {"fullSampleCount", "4"},
                                     {"nvh_type", "Equidistant"},
                                     {"storedUnit", "G\xC2\xB7S"},
                                     {"unitConversion", "G\xC2\xB7S -> mm/s (x9807)"},
                                     {"window type", "Hanning "}}));
}

TEST(CiWaveform, DisplayReduction) {
  struct Case {
    std::size_t n;
    bool rising;
    std::size_t points;
  };
  // The counts fit 10000 groups of five samples, with the minimum and maximum of each. In constant
  // data the two coincide and leave one point per group; rising data gives two, so 20000. Input of
  // 20000 samples already fits and is not reduced.
  for (const Case& k : {Case{50000, false, 10000}, Case{50000, true, 20000}, Case{20000, true, 20000}}) {
    std::vector<float> v(k.n, 1.5f);
    if (k.rising)
      for (std::size_t i = 0; i < k.n; ++i) v[i] = static_cast<float>(i);
    const CiMeasurementChannel c = build("time", v);
    EXPECT_EQ(c.x.size(), k.points);
    EXPECT_EQ(c.metadata.at("fullSampleCount"), std::to_string(k.n));
    EXPECT_EQ(c.metadata.at("displayPointCount"), std::to_string(k.points));
    if (k.points < k.n) {
      EXPECT_EQ(c.metadata.at("displayReduction"),
                "min-max envelope, " + std::to_string(k.n) + " -> " + std::to_string(k.points) + " points");
    } else {
      EXPECT_EQ(c.metadata.count("displayReduction"), 0u);
    }
  }
  // The overall RMS covers every sample, not the display points.
  std::vector<float> v(50000, 0.0f);
  // One peak of 100 among 50000 samples gives sqrt(0.2), about 0.45. Taken over the far fewer
  // display points it would be larger.
  v[1] = 100.0f;
  EXPECT_EQ(build("time", v).storedRms, std::sqrt(10000.0 / 50000));
  // Without a finite sample there is nothing to average, so the RMS is empty and not 0.
  EXPECT_EQ(build("time", {kNan, kNan}).storedRms, std::nullopt);
}

TEST(CiWaveform, RpmTrendKeepsEverySample) {
  std::vector<float> v(100000, 1200.0f);
  // This unit would be converted in a time waveform; for RPM it must pass through. The start of
  // 12.5 moves to atfxXStartRaw.
  const CiMeasurementChannel c = build("rpm", v, "g*s", 12.5, 0.1);
  EXPECT_EQ(c.dataType, "rpm");
  EXPECT_EQ(c.yUnit, "g*s");
  EXPECT_EQ(c.x.size(), 100000u);
  EXPECT_EQ(c.x[0], 0);
  EXPECT_EQ(c.x[2], 2 * 0.1);
  EXPECT_EQ(c.y[5], 1200);
  EXPECT_EQ(c.storedRms, std::nullopt);
  EXPECT_EQ(c.sampleRate, 10);
  EXPECT_EQ(c.description, "Crystal Instruments RPM trend");
  EXPECT_EQ(c.metadata.at("atfxXStartRaw"), "12.5");
  EXPECT_EQ(c.metadata.at("displayXStart"), "0");
  EXPECT_EQ(c.metadata.at("effectiveSampleRate"), "10");
  EXPECT_EQ(c.metadata.at("displayPointCount"), "100000");
  // The sum is 0 just when none of the three keys is present.
  EXPECT_EQ(
      c.metadata.count("unitConversion") + c.metadata.count("displayReduction") + c.metadata.count("ciSamplingRate"),
      0u);
}

}  // namespace
}  // namespace korvane::readers::ci
