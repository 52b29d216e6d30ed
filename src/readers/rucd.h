// A RUCD (run-up/coast-down) measurement: the CSV table and the WAV recording with the same base
// name in one folder, found from the path of either (or of any file with that base name), read,
// cross-checked and returned as one record. Only a missing or unreadable CSV fails; every problem
// with the WAV becomes a warning.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "readers/rucd_csv.h"
#include "readers/rucd_wav.h"

namespace korvane::readers {

struct RucdMeasurement {
  std::string fileName;
  std::string csvPath;
  std::optional<std::string> wavPath;
  std::vector<double> rpm;
  std::vector<RucdChannel> channels;
  std::string amplitudeType = "Peak";
  std::string parameter;
  std::string unit;
  std::optional<RucdWavMetadata> wavMetadata;
  std::vector<std::string> warnings;
};

// The companion of `path` with the three-letter `extension` ("csv" or "wav", any letter case):
// the path itself, the path with its extension replaced, or the first entry of its folder with
// the same stem and extension ignoring ASCII case.
std::optional<std::string> find_companion_file(std::string_view path, std::string_view extension);
// (unit, parameter) for the integrator mode of the "koh_" chunk.
std::pair<std::string, std::string> rucd_unit_for_integrator_mode(const std::optional<RucdWavMetadata>& metadata);

Result<RucdMeasurement> read_rucd(const std::string& file_path);
// The same operation for the comparison loaders.
Result<RucdMeasurement> load_rucd_measurement(std::string_view file_path);
// Whether load_rucd_measurement succeeds for the path, learnt without building the record.
bool is_rucd_measurement(std::string_view file_path);

void write_json(JsonWriter& w, const RucdMeasurement& m);
std::string rucd_measurement_json(const RucdMeasurement& m);
// The same, giving each series up as soon as it is written: the record and its text are never
// both held whole.
std::string rucd_measurement_json(RucdMeasurement&& m);

}  // namespace korvane::readers
