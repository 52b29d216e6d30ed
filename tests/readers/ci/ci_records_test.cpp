/*
 * Tests the text forms of a measurement: numbers for metadata, time stamps for display, and the
 * JSON reply. The JSON test fills some fields and leaves others unset, then compares the whole
 * string, so key order and spacing count as well as the values.
 */
#include "readers/ci/ci_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvane::readers::ci {
namespace {

TEST(CiRecords, FormatTrimmedNumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    const char* text;
  };
  // The results fit twelve decimals with trailing zeros and a bare point removed. So 2/3 is
  // rounded in its last digit, 1e-13 shrinks to 0 but keeps a minus sign, and 1e21 is written
  // without an exponent. NaN loses its sign; infinity does not.
  const Case cases[] = {
      {1.5, "1.5"},
      {100, "100"},
      {0.1, "0.1"},
      {2.0 / 3.0, "0.666666666667"},
      {9807, "9807"},
      {1e-13, "0"},
      {-1e-13, "-0"},
      {-0.0, "-0"},
      {1e21, "1000000000000000000000"},
      {-2.25, "-2.25"},
      {0.0005, "0.0005"},
      {nan, "NaN"},
      {-nan, "NaN"},
      {inf, "inf"},
      {-inf, "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_trimmed_number(c.v), c.text) << c.text;
}

TEST(CiRecords, FormatCiTimestamp) {
  // Fourteen leading digits, after trimming, are rearranged and the rest is dropped. They are not
  // checked against the calendar, as the row of nines shows. Thirteen digits or other forms come
  // back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"20240131123045", "31.01.2024 12:30:45"},      {"  20240131123045.500 ", "31.01.2024 12:30:45"},
      {"2024-01-31 12:30:45", "2024-01-31 12:30:45"}, {"2024013112304", "2024013112304"},
      {" 99999999999999", "99.99.9999 99:99:99"},     {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(format_ci_timestamp(in), out) << in;
}

TEST(CiRecords, JsonWritesEveryKey) {
  CiMeasurement m;
  m.fileName = "a.atfx";
  m.format = "atfx";
  CiMeasurementChannel c;
  c.id = "ci-1";
  c.name = "Block(Ch1)";
  c.dataType = "time";
  c.x = {0, 0.5};
  // JSON has no infinity or NaN, so both become null, and a NaN peak looks the same as an unset
  // one.
  c.y = {1, std::numeric_limits<double>::infinity()};
  c.xUnit = "s";
  m.channels.push_back(c);
  VdcReading r;
  r.channelName = "Readings(Ch1)";
  r.direction = "X";
  r.velocityPeak = std::numeric_limits<double>::quiet_NaN();
  r.crestFactor = 2.5;
  r.rawValues = {1, std::nan("")};
  m.readings.push_back(r);
  // Inserted in reverse to show that the output is sorted by byte value, capitals first.
  m.metadata["b"] = "2";
  m.metadata["B"] = "1";
  EXPECT_EQ(ci_measurement_json(m),
            R"j({"fileName":"a.atfx","format":"atfx","channels":[{"id":"ci-1","name":"Block(Ch1)","dataType":"time",)j"
            R"j("x":[0,0.5],"y":[1,null],"xUnit":"s","yUnit":"","amplitudeType":null,"storedRms":null,)j"
            R"j("sampleRate":null,"description":null,"metadata":{}}],"readings":[{"channelName":"Readings(Ch1)",)j"
            R"j("direction":"X","accelerationOverallRms":null,"velocityPeak":null,"velocityPeakPeak":null,)j"
            R"j("velocityAverage":null,"velocityOverallRms":null,"velocityTrueRms":null,"actualRpm":null,)j"
            R"j("crestFactor":2.5,"rawValues":[1,null],"metadata":{}}],"metadata":{"B":"1","b":"2"},"warnings":[]})j");
}

}  // namespace
}  // namespace korvane::readers::ci
