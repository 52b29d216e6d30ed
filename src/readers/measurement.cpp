/*
 * Turns a Measurement into JSON, leaving out optional values that are absent and metadata or
 * warnings that are empty. measurement_json() first adds up an upper bound for the text and
 * creates the writer with it, then write_json() walks the same structure. The bound and the write
 * functions must therefore change together: a new text or array field needs its own term in the
 * bound.
 */
#include "readers/measurement.h"

#include "core/path_name.h"
#include "core/text.h"

namespace korvane::readers {

void write_metadata_field(JsonWriter& w, const MetadataMap& metadata) {
  if (metadata.empty()) return;
  w.key("metadata").string_map(metadata);
}

void write_warnings_field(JsonWriter& w, const std::vector<std::string>& warnings) {
  if (warnings.empty()) return;
  w.key("warnings").string_array(warnings);
}

// Writes fields only, without braces, so the caller must have an object open and can add further
// fields after these.
void write_channel_series_fields(JsonWriter& w, const MeasurementChannel& c) {
  w.field("id", c.id);
  w.field("name", c.name);
  w.field("dataType", c.dataType);
  w.key("x").number_array(c.x);
  w.key("y").number_array(c.y);
  w.field("xUnit", c.xUnit);
  w.field("yUnit", c.yUnit);
}

void write_json(JsonWriter& w, const MeasurementChannel& c) {
  w.begin_object();
  write_channel_series_fields(w, c);
  if (c.amplitudeType) w.field("amplitudeType", *c.amplitudeType);
  if (c.storedRms) w.field("storedRms", *c.storedRms);
  if (c.sampleRate) w.field("sampleRate", *c.sampleRate);
  if (c.description) w.field("description", *c.description);
  write_metadata_field(w, c.metadata);
  w.end_object();
}

// Absent optional texts are counted as empty strings, which can only make the bound larger than
// needed.
std::size_t measurement_channel_json_bound(const MeasurementChannel& c) {
  using W = JsonWriter;
  // The keys and the optional numbers fit in the constant.
  return 512 + W::string_bound(c.id) + W::string_bound(c.name) + W::string_bound(c.dataType) +
         W::number_array_bound(c.x.size()) + W::number_array_bound(c.y.size()) + W::string_bound(c.xUnit) +
         W::string_bound(c.yUnit) + W::string_bound(c.amplitudeType.value_or("")) +
         W::string_bound(c.description.value_or("")) + W::string_map_bound(c.metadata);
}

void write_json(JsonWriter& w, const Measurement& m) {
  w.begin_object();
  w.field("fileName", m.fileName);
  w.field("format", m.format);
  w.key("channels").begin_array();
  for (const auto& c : m.channels) write_json(w, c);
  w.end_array();
  write_metadata_field(w, m.metadata);
  write_warnings_field(w, m.warnings);
  w.end_object();
}

std::string measurement_json(const Measurement& m) {
  std::size_t bound = 256 + JsonWriter::string_bound(m.fileName) + JsonWriter::string_bound(m.format) +
                      JsonWriter::string_map_bound(m.metadata) + JsonWriter::string_array_bound(m.warnings);
  // The channels are added one by one, since their series lengths and texts may differ.
  for (const auto& c : m.channels) bound += measurement_channel_json_bound(c);
  JsonWriter w(bound);
  write_json(w, m);
  return w.take();
}

// The fallback stands in both when the path has no final name and when that name is not valid
// UTF-8, so bytes that are not text do not reach the JSON through this function.
std::string measurement_file_name(std::string_view path, std::string_view fallback) {
  const auto name = file_name_of(path);
  if (name && is_valid_utf8(*name)) return std::string(*name);
  return std::string(fallback);
}

}  // namespace korvane::readers
