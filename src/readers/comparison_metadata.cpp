/*
 * Builds the summary of a measurement file that lists its comparable spectra. The file extension
 * picks a reader; channel records from the measurement readers pass through one template that
 * selects the spectrum channels and has a shape-specific function turn them into rows, while plain
 * CSV and TXT points are streamed into a running frequency summary. Three outcomes stay apart
 * throughout: a failure, a success without a spectrum, and a filled summary. The JSON writers at
 * the end turn the second into null and leave out most optional values that are absent.
 */
#include "readers/comparison_metadata.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>

#include "core/number_parse.h"
#include "core/path_name.h"
#include "core/text.h"
#include "readers/ci/ci_record.h"
#include "readers/fft_csv.h"
#include "readers/file_kinds.h"
#include "readers/legacy_795m_fft.h"
#include "readers/rucd.h"
#include "readers/txv/txv_parse.h"

namespace korvane::readers {
namespace {

// Blank text becomes none rather than an empty string, so a label of spaces is treated like a
// missing one: fallbacks apply to it and write_optional drops its key.
std::optional<std::string> trimmed_text(std::string_view s) {
  const std::string_view t = trim_unicode(s);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// One row; `name` and `quantity` are chosen by the channel shape.
template <typename Channel>
ComparisonChannelInfo comparison_row(const Channel& c, std::optional<std::string> name,
                                     std::optional<std::string> quantity) {
  ComparisonChannelInfo row;
  row.id = c.id;
  row.name = std::move(name);
  row.quantity = std::move(quantity);
  row.unit = trimmed_text(c.yUnit);
  // A NaN, infinite or negative stored RMS is dropped and the row stays; zero is kept as a valid
  // level.
  if (c.storedRms && std::isfinite(*c.storedRms) && *c.storedRms >= 0) row.storedRms = c.storedRms;
  row.fmax = largest_finite_frequency(c.x);
  row.df = metadata_number(c.metadata, "dF");
  // The step is worked out from the axis only when "dF" is missing, blank or not a finite number.
  // Frequencies 0, 0, 2.5, 5 then give 2.5: the repeated 0 makes a difference of 0, which is
  // passed over, and later differences are no longer looked at.
  if (!row.df) row.df = first_positive_frequency_step(c.x);
  return row;
}

// The summary of a record read by one of the measurement readers; none without a spectrum.
template <typename Record, typename Rows>
std::optional<ComparisonFileMetadata> measurement_summary(const Record& record, const std::string& path,
                                                          std::string format, Rows rows_of) {
  // These are pointers into record.channels, and channel_metadata points into the same channels,
  // so the record must stay alive and unchanged until the rows are built. The returned summary
  // holds no such pointers.
  const auto spectra = collect_spectrum_channels(record.channels);
  // Lacking a spectrum is a successful answer, not a failure: the caller gets an empty optional.
  if (spectra.empty()) return std::nullopt;
  std::vector<const MetadataMap*> channel_metadata;
  channel_metadata.reserve(spectra.size());
  for (const auto* c : spectra) channel_metadata.push_back(&c->metadata);

  ComparisonFileMetadata m;
  m.path = comparison_path_text(path);
  m.fileName = record.fileName;
  m.format = std::move(format);
  m.measurementDateTime = metadata_text(record.metadata, "measurementTime");
  m.spectrumType = comparison_spectrum_type(channel_metadata);
  m.channels = rows_of(spectra);
  return m;
}

void write_optional(JsonWriter& w, std::string_view key, const std::optional<std::string>& v) {
  if (v) w.field(key, *v);
}

void write_optional(JsonWriter& w, std::string_view key, const std::optional<double>& v) {
  if (v) w.field(key, *v);
}

}  // namespace

std::optional<std::string> metadata_text(const MetadataMap& metadata, std::string_view key) {
  const auto it = metadata.find(std::string(key));
  if (it == metadata.end()) return std::nullopt;
  return trimmed_text(it->second);
}

std::optional<double> metadata_number(const MetadataMap& metadata, std::string_view key) {
  auto text = metadata_text(metadata, key);
  if (!text) return std::nullopt;
  // The comma is a decimal separator here and never groups thousands: "0,5" is read as 0.5, and
  // "1,234" as 1.234.
  for (char& ch : *text)
    if (ch == ',') ch = '.';
  const auto v = parse_decimal(*text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// A path that cannot be resolved, such as that of a file that no longer exists, is no error: the
// caller's spelling is used. A path with a NUL byte skips the lookup, because c_str() would end at
// that byte and realpath would resolve a different, shorter path. Given a null buffer, realpath
// allocates its result, hence the unique_ptr with free.
std::string comparison_path_text(const std::string& path) {
  if (!path_has_nul(path)) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (resolved) return to_valid_utf8(resolved.get());
  }
  return to_valid_utf8(path);
}

std::vector<ComparisonChannelInfo> measurement_comparison_channels(std::span<const MeasurementChannel* const> spectra) {
  std::vector<ComparisonChannelInfo> rows;
  rows.reserve(spectra.size());
  for (const MeasurementChannel* c : spectra) {
    // Only a channel of a physical input (TXV) carries its name; the 795M107B channel has none.
    std::optional<std::string> name;
    if (c->metadata.contains("physicalChannel")) name = trimmed_text(c->name);
    rows.push_back(comparison_row(*c, std::move(name), metadata_text(c->metadata, "amplitudeMode")));
  }
  return rows;
}

std::vector<ComparisonChannelInfo> ci_comparison_channels(std::span<const ci::CiMeasurementChannel* const> spectra) {
  std::vector<ComparisonChannelInfo> rows;
  rows.reserve(spectra.size());
  for (const ci::CiMeasurementChannel* c : spectra) {
    auto name = trimmed_text(c->name);
    auto quantity = metadata_text(c->metadata, "comparisonQuantity");
    // Without its own "comparisonQuantity" a channel is described by its name. This copy has to
    // come before the next statement, which moves `name` away.
    if (!quantity) quantity = name;
    rows.push_back(comparison_row(*c, std::move(name), std::move(quantity)));
  }
  return rows;
}

std::string comparison_spectrum_type(std::span<const MetadataMap* const> channel_metadata) {
  static constexpr std::string_view kKeys[] = {"spectrumType", "spectrumFormat", "storedFormat"};
  // The set both removes duplicates and fixes the order, so channels of kinds "RMS", "Peak" and
  // "RMS" give "Peak, RMS" whatever their order in the file.
  std::set<std::string> kinds;
  for (const MetadataMap* metadata : channel_metadata) {
    for (const std::string_view key : kKeys) {
      if (auto v = metadata_text(*metadata, key)) {
        kinds.insert(std::move(*v));
        // Stops at the channel's first usable key, so a channel adds at most one kind; a blank
        // value does not count and the next key is tried.
        break;
      }
    }
  }
  if (kinds.empty()) return "Spectrum";
  std::string out;
  for (const std::string& k : kinds) {
    if (!out.empty()) out += ", ";
    out += k;
  }
  return out;
}

Result<Measurement> read_comparison_fft_file(const std::string& path) {
  // A failing probe ends the read with its failure; the TXV parser is tried only when the probe
  // succeeds and says no.
  KORVANE_TRY(const bool legacy, probe_legacy_795m(path));
  if (legacy) return read_legacy_795m_fft(path);
  return txv::parse_txv_file(path);
}

Result<std::optional<ComparisonFileMetadata>> read_fft_csv_comparison_metadata(const std::string& path,
                                                                               std::string_view format) {
  KORVANE_TRY(FftCsvPoints points, FftCsvPoints::open(path));
  FrequencySummary frequencies;
  FftCsvPoint point;
  while (points.next(point)) frequencies.add(point.frequency);
  // The loop ends both at the end of the data and on a read error, so the status must be checked
  // before the summary is used. Otherwise a file that breaks off midway would pass as a shorter
  // spectrum.
  KORVANE_TRY_VOID(points.status());
  // Empty means that no point was read at all. Points whose frequencies are all non-finite still
  // give a channel, only without fmax and df.
  if (frequencies.empty()) return std::optional<ComparisonFileMetadata>{};
  ComparisonChannelInfo row;
  // The same fixed id that plain_spectrum in comparison_spectrum.cpp accepts; the two must change
  // together, or the listed channel could not be loaded.
  row.id = "ch1";
  row.fmax = frequencies.largest();
  row.df = frequencies.step();

  ComparisonFileMetadata m;
  m.path = comparison_path_text(path);
  m.fileName = measurement_file_name(path, "measurement.csv");
  m.format = std::string(format);
  m.spectrumType = "Spectrum";
  m.channels.push_back(std::move(row));
  return std::optional<ComparisonFileMetadata>(std::move(m));
}

Result<std::optional<ComparisonFileMetadata>> read_comparison_file_metadata(const std::string& path) {
  using Reply = std::optional<ComparisonFileMetadata>;
  const std::string extension = file_extension(path);
  const std::optional<FileKind> kind = file_kind_of_extension(extension);
  if (kind) switch (*kind) {
      case FileKind::fft: {
        KORVANE_TRY(const Measurement m, read_comparison_fft_file(path));
        const auto format = metadata_text(m.metadata, "format");
        // A "format" entry in the file's metadata takes precedence over the reader's own format
        // name.
        return measurement_summary(m, path, format ? *format : m.format, measurement_comparison_channels);
      }
      case FileKind::atfx:
      case FileKind::rec: {
        KORVANE_TRY(const ci::CiMeasurement m, ci::read_ci_record(path));
        return measurement_summary(m, path, m.format, ci_comparison_channels);
      }
      case FileKind::csv:
        // A run-up/coast-down table offers no spectrum; any other CSV is read as a plain spectrum.
        if (is_rucd_measurement(path)) return Reply{};
        return read_fft_csv_comparison_metadata(path, "csv");
      case FileKind::txt: return read_fft_csv_comparison_metadata(path, "txt");
      // The recording is loaded only so that an unreadable one reports its failure; the result is
      // discarded, and a readable one answers with no spectrum.
      case FileKind::wav: KORVANE_TRY_VOID(load_rucd_measurement(path)); return Reply{};
    }
  return fail("Unsupported comparison file extension: ." + extension);
}

void write_json(JsonWriter& w, const ComparisonChannelInfo& row) {
  w.begin_object();
  w.field("id", row.id);
  write_optional(w, "name", row.name);
  w.field("hasSpectrum", true);
  write_optional(w, "quantity", row.quantity);
  write_optional(w, "unit", row.unit);
  write_optional(w, "storedRms", row.storedRms);
  write_optional(w, "fmax", row.fmax);
  write_optional(w, "df", row.df);
  w.end_object();
}

void write_json(JsonWriter& w, const ComparisonFileMetadata& m) {
  w.begin_object();
  w.field("path", m.path);
  w.field("fileName", m.fileName);
  w.field("format", m.format);
  w.field("dataKind", "spectrum");
  // Handed to field() as an optional, unlike spectrumType below, whose key is left out when it has
  // no value.
  w.field("measurementDateTime", m.measurementDateTime);
  write_optional(w, "spectrumType", m.spectrumType);
  w.field("channelCount", m.channels.size());
  w.key("channels").begin_array();
  for (const auto& row : m.channels) write_json(w, row);
  w.end_array();
  w.end_object();
}

std::string comparison_file_metadata_json(const std::optional<ComparisonFileMetadata>& m) {
  if (!m) return "null";
  // A starting size that grows with the rows: three channels ask for 256 + 480 = 736. It is an
  // estimate, since the lengths of the strings do not enter it.
  JsonWriter w(256 + 160 * m->channels.size());
  write_json(w, *m);
  return w.take();
}

}  // namespace korvane::readers
