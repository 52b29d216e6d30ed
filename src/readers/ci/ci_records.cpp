/*
 * Formats numbers and timestamps for the metadata and writes the finished records as JSON.
 * ci_measurement_json first adds up an upper bound for the text, then runs write_json for the
 * measurement, which calls the channel and reading writers in stored order.
 */
#include "readers/ci/ci_records.h"

#include <cmath>

#include "core/number_format.h"
#include "core/text.h"

namespace korvane::readers::ci {

std::string ci_file_name(std::string_view path) { return measurement_file_name(path, ""); }

std::string format_trimmed_number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // The 12 decimals guarantee a point, which stops the zero loop before the integer digits:
  // "100.000000000000" becomes "100." and then "100". A value such as 1e-13 rounds to "0".
  std::string s = format_fixed(v, 12);
  while (!s.empty() && s.back() == '0') s.pop_back();
  while (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string format_ci_timestamp(std::string_view text) {
  const std::string_view t = trim_unicode(text);
  if (t.size() < 14) return std::string(t);
  // Only digits are checked, not ranges, so a month of 13 passes through. Text that does not fit
  // the pattern is returned trimmed.
  for (size_t i = 0; i < 14; ++i)
    if (t[i] < '0' || t[i] > '9') return std::string(t);
  std::string out;
  out.reserve(19);
  // "20010203040506" becomes "03.02.2001 04:05:06"; anything after the fourteenth digit is
  // dropped.
  out.append(t.substr(6, 2)).append(".").append(t.substr(4, 2)).append(".").append(t.substr(0, 4));
  out.append(" ").append(t.substr(8, 2)).append(":").append(t.substr(10, 2)).append(":").append(t.substr(12, 2));
  return out;
}

// Has its own name because CiMeasurementChannel is only an alias: a write_json here would take the
// same parameters as the shared one.
void write_ci_json(JsonWriter& w, const CiMeasurementChannel& c) {
  w.begin_object();
  write_channel_series_fields(w, c);
  w.field("amplitudeType", c.amplitudeType);
  w.field("storedRms", c.storedRms);
  w.field("sampleRate", c.sampleRate);
  w.field("description", c.description);
  w.key("metadata").string_map(c.metadata);
  w.end_object();
}

void write_json(JsonWriter& w, const VdcReading& r) {
  w.begin_object();
  w.field("channelName", r.channelName);
  w.field("direction", r.direction);
  w.field("accelerationOverallRms", r.accelerationOverallRms);
  w.field("velocityPeak", r.velocityPeak);
  w.field("velocityPeakPeak", r.velocityPeakPeak);
  w.field("velocityAverage", r.velocityAverage);
  w.field("velocityOverallRms", r.velocityOverallRms);
  w.field("velocityTrueRms", r.velocityTrueRms);
  w.field("actualRpm", r.actualRpm);
  w.field("crestFactor", r.crestFactor);
  w.key("rawValues").number_array(r.rawValues);
  w.key("metadata").string_map(r.metadata);
  w.end_object();
}

void write_json(JsonWriter& w, const CiMeasurement& m) {
  w.begin_object();
  w.field("fileName", m.fileName);
  w.field("format", m.format);
  w.key("channels").begin_array();
  for (const auto& c : m.channels) write_ci_json(w, c);
  w.end_array();
  w.key("readings").begin_array();
  for (const auto& r : m.readings) write_json(w, r);
  w.end_array();
  w.key("metadata").string_map(m.metadata);
  w.key("warnings").string_array(m.warnings);
  w.end_object();
}

std::string ci_measurement_json(const CiMeasurement& m) {
  using W = JsonWriter;
  // The constant leaves room for the keys and punctuation of the outer object. The writer is sized
  // from this bound, so a field added to a writer needs its share added here too.
  std::size_t bound = 256 + W::string_bound(m.fileName) + W::string_bound(m.format) + W::string_map_bound(m.metadata) +
                      W::string_array_bound(m.warnings);
  for (const auto& c : m.channels) bound += measurement_channel_json_bound(c);
  // The keys and the eight optional numbers of a reading fit in the constant.
  for (const auto& r : m.readings) {
    bound += 512 + W::string_bound(r.channelName) + W::string_bound(r.direction) +
             W::number_array_bound(r.rawValues.size()) + W::string_map_bound(r.metadata);
  }
  JsonWriter w(bound);
  write_json(w, m);
  return w.take();
}

}  // namespace korvane::readers::ci
