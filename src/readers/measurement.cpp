#include "readers/measurement.h"

#include "core/path_name.h"
#include "core/text.h"

namespace korvane::readers {

void serialize_metadata_field(JsonWriter& w, const MetadataMap& metadata) {
  if (metadata.empty()) return;
  w.key("metadata").string_map(metadata);
}

void serialize_warnings_field(JsonWriter& w, const std::vector<std::string>& warnings) {
  if (warnings.empty()) return;
  w.key("warnings").string_array(warnings);
}

void serialize_channel_series_fields(JsonWriter& w, const MeasurementChannel& c) {
  w.field("id", c.id);
  w.field("name", c.name);
  w.field("dataType", c.dataType);
  w.key("x").number_array(c.x);
  w.key("y").number_array(c.y);
  w.field("xUnit", c.xUnit);
  w.field("yUnit", c.yUnit);
}

void serialize_measurement_channel(JsonWriter& w, const MeasurementChannel& c) {
  w.begin_object();
  serialize_channel_series_fields(w, c);
  if (c.amplitudeType) w.field("amplitudeType", *c.amplitudeType);
  if (c.storedRms) w.field("storedRms", *c.storedRms);
  if (c.sampleRate) w.field("sampleRate", *c.sampleRate);
  if (c.description) w.field("description", *c.description);
  serialize_metadata_field(w, c.metadata);
  w.end_object();
}

void serialize_measurement(JsonWriter& w, const Measurement& m) {
  w.begin_object();
  w.field("fileName", m.fileName);
  w.field("format", m.format);
  w.key("channels").begin_array();
  for (const auto& c : m.channels) serialize_measurement_channel(w, c);
  w.end_array();
  serialize_metadata_field(w, m.metadata);
  serialize_warnings_field(w, m.warnings);
  w.end_object();
}

std::string measurement_json(const Measurement& m) {
  size_t points = 0;
  for (const auto& c : m.channels) points += c.x.size() + c.y.size();
  JsonWriter w(256 + points * 20);
  serialize_measurement(w, m);
  return w.take();
}

std::string measurement_file_name(std::string_view path, std::string_view fallback) {
  const auto name = file_name_of(path);
  if (name && is_valid_utf8(*name)) return std::string(*name);
  return std::string(fallback);
}

}  // namespace korvane::readers
