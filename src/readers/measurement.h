// Measurement: the common form of one opened FFT measurement file, and MeasurementChannel, one
// spectrum or time waveform of it, with their JSON writers (fixed key order, empty metadata and
// warnings left out, NaN and infinities written as null).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_writer.h"
#include "core/metadata_map.h"

namespace korvane::readers {

struct MeasurementChannel {
  std::string id;
  std::string name;
  std::string dataType;  // "spectrum" or "time"
  std::vector<double> x;
  std::vector<double> y;
  std::string xUnit;
  std::string yUnit;
  std::optional<std::string> amplitudeType;
  std::optional<double> storedRms;
  std::optional<double> sampleRate;
  std::optional<std::string> description;
  MetadataMap metadata;
};

struct Measurement {
  std::string fileName;
  std::string format = "fft";
  std::vector<MeasurementChannel> channels;
  MetadataMap metadata;
  std::vector<std::string> warnings;
};

// Writes the key "metadata" and the map, or nothing when the map is empty.
void write_metadata_field(JsonWriter& w, const MetadataMap& metadata);
// Writes the key "warnings" and the list, or nothing when the list is empty.
void write_warnings_field(JsonWriter& w, const std::vector<std::string>& warnings);
// Writes the members that begin every JSON form of a channel: id, name, dataType, x, y, xUnit,
// yUnit.
void write_channel_series_fields(JsonWriter& w, const MeasurementChannel& channel);
void write_json(JsonWriter& w, const MeasurementChannel& channel);
// An upper bound of the bytes either JSON form of the channel takes, for sizing a reply's writer.
std::size_t measurement_channel_json_bound(const MeasurementChannel& channel);
void write_json(JsonWriter& w, const Measurement& measurement);
std::string measurement_json(const Measurement& measurement);
// The name a measurement shows for its file: the path's final name, or `fallback` when it has
// none that is valid text.
std::string measurement_file_name(std::string_view path, std::string_view fallback = "measurement.fft");

}  // namespace korvane::readers
