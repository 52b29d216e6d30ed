// What a measurement file offers the comparison of spectra: `read_comparison_file_metadata`
// reads a TXV, 795M107B, Crystal Instruments (ATFX, REC) or plain spectrum CSV/TXT file, chosen by
// its lower-cased extension, and summarises it as a ComparisonFileMetadata with one
// ComparisonChannelInfo row per spectrum channel, or nothing when it holds no comparable spectrum
// (RUCD CSV/WAV measurements included); readers/file_kinds.h tells the kinds apart. Also the
// pieces shared with the spectrum loader: the reading of an "fft" file, the spectrum-channel selection and the two
// frequency summaries.
#pragma once

#include <cmath>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_writer.h"
#include "core/metadata_map.h"
#include "core/result.h"
#include "readers/ci/ci_records.h"
#include "readers/measurement.h"

namespace korvane::readers {

struct ComparisonChannelInfo {
  std::string id;
  std::optional<std::string> name;
  // hasSpectrum is always true.
  std::optional<std::string> quantity;
  std::optional<std::string> unit;
  std::optional<double> storedRms;
  std::optional<double> fmax;
  std::optional<double> df;
};

struct ComparisonFileMetadata {
  std::string path;
  std::string fileName;
  std::string format;
  // dataKind is always "spectrum".
  std::optional<std::string> measurementDateTime;
  std::optional<std::string> spectrumType;
  std::vector<ComparisonChannelInfo> channels;  // channelCount is their number
};

// The trimmed value under `key`; none when missing or blank.
std::optional<std::string> metadata_text(const MetadataMap& metadata, std::string_view key);
// The trimmed value under `key` with "," read as ".", when the whole text is a finite number.
std::optional<double> metadata_number(const MetadataMap& metadata, std::string_view key);
// The largest finite frequency of a list (of frequencies, or of records whose frequency
// `frequency` gives); none when no value is finite.
// largest_finite_frequency and first_positive_frequency_step of frequencies given one at a time.
class FrequencySummary {
 public:
  void add(double f) {
    if (std::isfinite(f) && (!largest_ || f > *largest_)) largest_ = f;
    if (last_ && !step_) {
      const double d = f - *last_;
      if (std::isfinite(d) && d > 0) step_ = d;
    }
    last_ = f;
  }
  std::optional<double> largest() const { return largest_; }
  std::optional<double> step() const { return step_; }
  bool empty() const { return !last_; }

 private:
  std::optional<double> largest_, step_, last_;
};
template <typename Values, typename Frequency = std::identity>
std::optional<double> largest_finite_frequency(const Values& values, Frequency frequency = {}) {
  FrequencySummary summary;
  for (const auto& value : values) summary.add(std::invoke(frequency, value));
  return summary.largest();
}
// The first difference of neighbouring frequencies that is finite and positive.
template <typename Values, typename Frequency = std::identity>
std::optional<double> first_positive_frequency_step(const Values& values, Frequency frequency = {}) {
  FrequencySummary summary;
  for (const auto& value : values) summary.add(std::invoke(frequency, value));
  return summary.step();
}
// The canonical absolute path when the file system gives one, else the path; as valid text.
std::string comparison_path_text(const std::string& path);

// The channels whose dataType is exactly "spectrum", in order (both channel shapes).
template <typename Channel>
std::vector<const Channel*> collect_spectrum_channels(const std::vector<Channel>& channels) {
  std::vector<const Channel*> out;
  for (const Channel& c : channels)
    if (c.dataType == "spectrum") out.push_back(&c);
  return out;
}

std::vector<ComparisonChannelInfo> measurement_comparison_channels(std::span<const MeasurementChannel* const> spectra);
std::vector<ComparisonChannelInfo> ci_comparison_channels(std::span<const ci::CiMeasurementChannel* const> spectra);
// The files' spectrum-type summary: the distinct first non-blank "spectrumType",
// "spectrumFormat" or "storedFormat" of each channel, in byte order, joined by ", "; "Spectrum"
// when there is none.
std::string comparison_spectrum_type(std::span<const MetadataMap* const> channel_metadata);

// An "fft" file: the 795M107B reader when its probe claims the file, else the TXV single-file
// parse (no companion files).
Result<Measurement> read_comparison_fft_file(const std::string& path);

// A plain two-column spectrum file summarised as one channel "ch1"; none when it has no point.
// `format` is "csv" or "txt". The points are summarised as they are read, never held.
Result<std::optional<ComparisonFileMetadata>> read_fft_csv_comparison_metadata(const std::string& path,
                                                                               std::string_view format);
Result<std::optional<ComparisonFileMetadata>> read_comparison_file_metadata(const std::string& path);

void write_json(JsonWriter& w, const ComparisonChannelInfo& row);
void write_json(JsonWriter& w, const ComparisonFileMetadata& m);
// The reply: the record, or null for none.
std::string comparison_file_metadata_json(const std::optional<ComparisonFileMetadata>& m);

}  // namespace korvane::readers
