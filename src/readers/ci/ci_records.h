// The records every Crystal Instruments reader builds (CiMeasurement, CiMeasurementChannel,
// VdcReading) with their JSON writers, which write every key (absent values and non-finite
// numbers as null), and the two text helpers of the builders: format_trimmed_number (12 fixed
// decimals, trailing zeros and point removed) and format_ci_timestamp (YYYYMMDDhhmmss to
// DD.MM.YYYY hh:mm:ss).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_writer.h"
#include "core/metadata_map.h"
#include "readers/measurement.h"

namespace korvane::readers::ci {

// The fields of the shared MeasurementChannel ("spectrum", "time" or "rpm"); only the JSON form
// differs: every key is written.
using CiMeasurementChannel = MeasurementChannel;

struct VdcReading {
  std::string channelName;
  std::string direction;
  std::optional<double> accelerationOverallRms;
  std::optional<double> velocityPeak;
  std::optional<double> velocityPeakPeak;
  std::optional<double> velocityAverage;
  std::optional<double> velocityOverallRms;
  std::optional<double> velocityTrueRms;
  std::optional<double> actualRpm;
  std::optional<double> crestFactor;
  std::vector<double> rawValues;
  MetadataMap metadata;
};

struct CiMeasurement {
  std::string fileName;
  std::string format;  // "atfx" or "rec"
  std::vector<CiMeasurementChannel> channels;
  std::vector<VdcReading> readings;
  MetadataMap metadata;
  std::vector<std::string> warnings;
};

// The last component of `path` when it exists and is valid UTF-8, else the empty text.
std::string ci_file_name(std::string_view path);

// Fixed-point with 12 decimals (nearest to the exact value, "-" whenever the sign bit is set),
// then trailing "0"s and a trailing "." removed; "NaN", "inf", "-inf" otherwise.
std::string format_trimmed_number(double v);
// Trimmed text; when it begins with 14 ASCII digits YYYYMMDDhhmmss, "DD.MM.YYYY hh:mm:ss".
std::string format_ci_timestamp(std::string_view text);

// The CI form of a channel; the shared channel record's own form is readers::write_json.
void write_ci_json(JsonWriter& w, const CiMeasurementChannel& channel);
void write_json(JsonWriter& w, const VdcReading& reading);
void write_json(JsonWriter& w, const CiMeasurement& measurement);
std::string ci_measurement_json(const CiMeasurement& measurement);

}  // namespace korvane::readers::ci
