/*
 * Pairs a RUCD CSV table with the WAV of the same base name and writes the record as JSON.
 * load_rucd_measurement finds both through find_companion_file, parses the CSV, then takes unit
 * and parameter from the WAV's "koh_" chunk. A CSV failure ends the load; a WAV failure adds a
 * warning and leaves the unit at its fallback. One template, write_measurement, serves both the
 * const record and the one that gives its series up, and the string forms size their writer before
 * it runs.
 */
#include "readers/rucd.h"

#include <dirent.h>

#include "core/file_read.h"
#include "core/path_name.h"
#include "core/text.h"

namespace korvane::readers {
namespace {

// The length is counted in bytes, so `wanted` must be a three-letter ASCII extension; "CSV" and
// "Csv" both match "csv".
bool is_extension(const std::optional<std::string_view>& ext, std::string_view wanted) {
  return ext && ext->size() == 3 && is_valid_utf8(*ext) && ascii_iequals(*ext, wanted);
}

// The first entry of `path`'s folder whose stem and extension match ignoring ASCII case, in the
// order of the listing.
std::optional<std::string> scan_folder(std::string_view path, std::string_view extension) {
  const auto name = path_name(path);
  if (!name || !is_valid_utf8(name->stem)) return std::nullopt;
  const std::string folder = parent_folder(path);
  // A NUL would cut the folder short in c_str(), and opendir would list some other folder.
  if (path_has_nul(folder)) return std::nullopt;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    // This view points into the directory entry, which the next readdir may overwrite; `found`
    // therefore takes its own string.
    const std::string_view entry_name(entry->d_name);
    if (entry_name == "." || entry_name == "..") continue;
    const auto entry_parts = path_name(entry_name);
    if (!entry_parts || !is_valid_utf8(entry_parts->stem)) continue;
    if (!ascii_iequals(entry_parts->stem, name->stem)) continue;  // also compares the byte lengths
    if (!is_extension(entry_parts->extension, extension)) continue;
    found = join_path(folder, entry_name);
    // Leaves the loop rather than the function, so that closedir still runs.
    break;
  }
  ::closedir(dir);
  return found;
}

// The mode comes from three bits, so it is 0 to 7; 3 to 7 take the default. The cases must stay in
// step with integrator_parameter, as the two results are shown as a pair.
std::string_view integrator_unit(std::uint8_t mode) {
  switch (mode) {
    case 0: return "m/s²";
    case 1: return "mm/s";
    case 2: return "µm";
    default: return "instrument units";
  }
}

std::string_view integrator_parameter(std::uint8_t mode) {
  switch (mode) {
    case 0: return "Acceleration";
    case 1: return "Velocity";
    case 2: return "Displacement";
    default: return "Unknown";
  }
}

void add_wav_warnings(const RucdWavMetadata& wav, std::size_t csv_channels, std::vector<std::string>& warnings) {
  if (wav.audioFormat != 3) {
    warnings.push_back("RUCD WAV audio_format=" + std::to_string(wav.audioFormat) +
                       " вместо очаквания IEEE Float (3).");
  }
  // Without a "koh_" chunk this is false and the warning below is not given, so the WAV is then
  // expected to have just the CSV's channels.
  const bool add_rpm = wav.koh && wav.koh->addRpm;
  if (wav.koh && !add_rpm) {
    warnings.push_back("RUCD WAV custom chunk не маркира последния канал като RPM/tachometer.");
  }
  // The CSV keeps the speed in its own column, outside csv_channels, while the WAV may carry it as
  // one more channel: 2 CSV channels with addRpm set call for 3 in the WAV.
  const std::size_t expected = csv_channels + (add_rpm ? 1 : 0);
  if (wav.numChannels != expected) {
    warnings.push_back("RUCD: CSV съдържа " + std::to_string(csv_channels) + " вибрационни канала, а WAV има " +
                       std::to_string(wav.numChannels) + " канала (очаквани " + std::to_string(expected) + ").");
  }
}

}  // namespace

std::optional<std::string> find_companion_file(std::string_view path, std::string_view extension) {
  const auto name = path_name(path);
  std::string own(path);
  if (name && is_extension(name->extension, extension) && path_exists(own)) return own;
  if (auto replaced = with_extension(path, extension); replaced && path_exists(*replaced)) return replaced;
  // Reached only when both direct probes miss, as when "run1.wav" is given and the table is stored
  // as "Run1.CSV" on a case-sensitive file system. If several entries match, the listing order
  // decides.
  return scan_folder(path, extension);
}

std::pair<std::string, std::string> rucd_unit_for_integrator_mode(const std::optional<RucdWavMetadata>& metadata) {
  // The same pair that modes 3 to 7 give, so a reader of the record can't tell a missing chunk
  // from an unlisted mode by the unit alone.
  if (!metadata || !metadata->koh) return {"instrument units", "Unknown"};
  const std::uint8_t mode = metadata->koh->integratorMode;
  return {std::string(integrator_unit(mode)), std::string(integrator_parameter(mode))};
}

Result<RucdMeasurement> load_rucd_measurement(std::string_view file_path) {
  const auto csv = find_companion_file(file_path, "csv");
  if (!csv) {
    return fail("Не е намерен RUCD CSV файл със същото основно име като '" + std::string(file_path) + "'.");
  }
  const auto wav = find_companion_file(file_path, "wav");
  // Returns the parser's error at once; from here on nothing makes the load fail.
  KORVANE_TRY(RucdTable table, parse_rucd_csv(*csv));

  RucdMeasurement m;
  if (!wav) {
    m.warnings.push_back(
        "Не е намерен companion .wav файл; Bode/Nyquist ще се покажат, но физичната единица не може да се "
        "потвърди от RUCD custom chunk.");
  } else if (auto parsed = parse_rucd_wav(*wav); !parsed.ok()) {
    // wavMetadata stays empty on this path, which is what makes the unit fall back below.
    m.warnings.push_back(parsed.error());
  } else {
    // Must come before the move on the next line, which takes the metadata out of `parsed`, and
    // before table.channels is moved into the record.
    add_wav_warnings(*parsed, table.channels.size(), m.warnings);
    m.wavMetadata = std::move(parsed).value();
  }
  auto [unit, parameter] = rucd_unit_for_integrator_mode(m.wavMetadata);
  m.unit = std::move(unit);
  m.parameter = std::move(parameter);

  const auto name = path_name(file_path);
  // The stem is that of the path asked for, not of the CSV found, so its letter case may differ
  // from csvPath.
  m.fileName = name && is_valid_utf8(name->stem) ? std::string(name->stem) : "RUCD";
  m.csvPath = to_valid_utf8(*csv);
  // Set whenever a WAV was found, even one that failed to parse; a path without wavMetadata
  // therefore means an unreadable WAV, not an absent one.
  if (wav) m.wavPath = to_valid_utf8(*wav);
  m.rpm = std::move(table.rpm);
  m.channels = std::move(table.channels);
  return m;
}

bool is_rucd_measurement(std::string_view file_path) {
  const auto csv = find_companion_file(file_path, "csv");
  // The WAV is not looked for, since no problem with it can make the load fail.
  return csv && is_rucd_csv(*csv);
}

Result<RucdMeasurement> read_rucd(const std::string& file_path) { return load_rucd_measurement(file_path); }

namespace {

// `M` is const RucdMeasurement, or RucdMeasurement to give its series up as they are written.
template <typename M>
void write_measurement(JsonWriter& w, M& m) {
  w.begin_object();
  w.field("fileName", m.fileName);
  w.field("csvPath", m.csvPath);
  if (m.wavPath) w.field("wavPath", *m.wavPath);
  w.key("rpm").number_array(series_of(m.rpm));
  w.key("channels").begin_array();
  // For a const M, std::move gives a const rvalue, which can bind only to the const& overload of
  // write_json, so the channel is left whole.
  for (auto& c : m.channels) write_json(w, std::move(c));  // given up only when M is not const
  w.end_array();
  w.field("amplitudeType", m.amplitudeType);
  w.field("parameter", m.parameter);
  w.field("unit", m.unit);
  if (m.wavMetadata) {
    w.key("wavMetadata");
    write_json(w, *m.wavMetadata);
  }
  w.key("warnings").string_array(m.warnings);  // written also when empty
  w.end_object();
}

JsonWriter sized_writer(const RucdMeasurement& m) {
  using W = JsonWriter;
  // The keys and the WAV header's numbers fit in the constant.
  std::size_t bound = 1024 + W::string_bound(m.fileName) + W::string_bound(m.csvPath) +
                      W::string_bound(m.wavPath.value_or("")) + W::number_array_bound(m.rpm.size()) +
                      W::string_bound(m.amplitudeType) + W::string_bound(m.parameter) + W::string_bound(m.unit) +
                      W::string_array_bound(m.warnings);
  for (const RucdChannel& c : m.channels) bound += rucd_channel_json_bound(c);
  return JsonWriter(bound);
}

}  // namespace

void write_json(JsonWriter& w, const RucdMeasurement& m) { write_measurement(w, m); }

std::string rucd_measurement_json(const RucdMeasurement& m) {
  JsonWriter w = sized_writer(m);
  write_measurement(w, m);
  return w.take();
}

// Inside the function `m` is a non-const lvalue, so the template deduces plain RucdMeasurement and
// its series are given up; the caller must not count on them afterwards.
std::string rucd_measurement_json(RucdMeasurement&& m) {
  // The bound is worked out from the series' sizes, so it has to be taken before writing starts to
  // empty them.
  JsonWriter w = sized_writer(m);
  write_measurement(w, m);
  return w.take();
}

}  // namespace korvane::readers
