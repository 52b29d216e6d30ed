/*
 * Checks the JSON text that measurement_json makes of a Measurement, character by character, so
 * key order and number format count. Two helper channels supply the contrasts: one with non-finite
 * values and metadata, the other with optional fields left unset.
 */
#include "readers/measurement.h"

#include <gtest/gtest.h>
#include <cmath>

namespace korvane::readers {
namespace {

const double kNaN = std::nan("");

MeasurementChannel spectrum() {
  MeasurementChannel c;
  c.id = "ch1-spectrum-data1";
  c.name = "Channel 1";
  c.dataType = "spectrum";
  c.x = {0, 0.5, 1, 1.5, 2, 2.5, 3};
  // NaN and infinity have no JSON form and are written as null, which keeps y as long as x.
  c.y = {0, 1e-7, 2.25, -3, 4, kNaN, INFINITY};
  c.xUnit = "Hz";
  c.yUnit = "m/s²";
  c.amplitudeType = "Peak";
  // A stored RMS that is present but NaN is written as null. An unset one, as in the bare case
  // below, leaves the key out altogether.
  c.storedRms = kNaN;
  c.description = "TXV \"FFT\" · A";
  // Inserted out of order on purpose: the output is sorted by byte value, so the upper-case LPFw
  // comes before averageCount and pwr2.
  c.metadata["pwr2"] = "8";
  c.metadata["LPFw"] = "3";
  c.metadata["averageCount"] = "4";
  return c;
}

MeasurementChannel waveform(std::optional<double> stored_rms) {
  MeasurementChannel c;
  c.id = "ch2-time-data1";
  c.name = "Channel 2";
  c.dataType = "time";
  c.x = {0, 0.25};
  c.y = {-1, 1};
  c.xUnit = "ms";
  // An empty unit is still written as "", unlike the amplitude type and description, which this
  // channel leaves unset and which do not appear in the JSON.
  c.yUnit = "";
  c.storedRms = stored_rms;
  c.sampleRate = 4000;
  return c;
}

TEST(MeasurementJson, WritesKeysInOrderAndLeavesOutAbsentValues) {
  struct Case {
    const char* what;
    Measurement m;
    const char* json;
  };
  Measurement full{"a.fft", "fft", {spectrum(), waveform(0.75)}, {{"pwr2", "8"}, {"LPFw", "3"}}, {"w1", "w2"}};
  Measurement bare{"b.fft", "fft", {waveform(std::nullopt)}, {}, {}};
  Measurement empty{"c.fft", "fft", {}, {}, {}};
  // Empty metadata and warnings are omitted with their keys, but channels is written even when it
  // is an empty array.
  const Case cases[] = {
      {"every key", full,
       R"({"fileName":"a.fft","format":"fft","channels":[)"
       R"({"id":"ch1-spectrum-data1","name":"Channel 1","dataType":"spectrum","x":[0,0.5,1,1.5,2,2.5,3],)"
       R"("y":[0,1e-07,2.25,-3,4,null,null],"xUnit":"Hz","yUnit":"m/s²","amplitudeType":"Peak",)"
       R"("storedRms":null,"description":"TXV \"FFT\" · A","metadata":{"LPFw":"3","averageCount":"4","pwr2":"8"}},)"
       R"({"id":"ch2-time-data1","name":"Channel 2","dataType":"time","x":[0,0.25],"y":[-1,1],"xUnit":"ms",)"
       R"("yUnit":"","storedRms":0.75,"sampleRate":4000}],"metadata":{"LPFw":"3","pwr2":"8"},"warnings":["w1","w2"]})"},
      {"no metadata, warnings or stored RMS", bare,
       R"({"fileName":"b.fft","format":"fft","channels":[{"id":"ch2-time-data1","name":"Channel 2","dataType":"time",)"
       R"("x":[0,0.25],"y":[-1,1],"xUnit":"ms","yUnit":"","sampleRate":4000}]})"},
      {"no channels", empty, R"({"fileName":"c.fft","format":"fft","channels":[]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(measurement_json(c.m), c.json) << c.what;
}

TEST(MeasurementJson, MetadataKeyInsertedTwiceKeepsTheSecondValue) {
  Measurement m{"a.fft", "fft", {}, {}, {}};
  m.metadata["k"] = "1";
  m.metadata["k"] = "2";
  EXPECT_EQ(measurement_json(m), R"({"fileName":"a.fft","format":"fft","channels":[],"metadata":{"k":"2"}})");
}

}  // namespace
}  // namespace korvane::readers
