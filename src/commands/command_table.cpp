/*
 * Holds the fixed table that maps command names to functions, and the lookup the dispatcher uses
 * on it. Commands that only read one file or save one come from the templates `read_file` and
 * `save`, instantiated per row; the others point to functions of their own. A row fills either the
 * sync pointer or, after a `nullptr`, the async pointer with the prefix for its worker's failure
 * texts. Lookup goes through an index by name length, built once from the table, so names must fit
 * the length bounds kept here.
 */
#include "commands/command_table.h"

#include <array>
#include <vector>

#include "commands/analysis_commands.h"
#include "commands/asa_commands.h"
#include "commands/recorder_commands.h"
#include "commands/sync_commands.h"
#include "readers/ci/ci_record.h"
#include "readers/comparison_metadata.h"
#include "readers/comparison_spectrum.h"
#include "readers/fft_csv.h"
#include "readers/rucd.h"
#include "readers/txv/txv_fft.h"
#include "recorder/wav_probe.h"

namespace korvane::commands {
namespace {

// A reader's command: reads the file at `filePath` and replies its record as JSON, or the
// reader's message unchanged.
template <auto Read, auto Json>
Result<std::string> read_file(Args& args, CommandContext&) {
  KORVANE_TRY(std::string path, args.text("filePath"));
  KORVANE_TRY(auto record, Read(path));
  // The move lets one template serve both kinds of writer: those that take the record by const
  // reference and those, like `rucd_json`, that take it as an rvalue.
  return Json(std::move(record));
}

// The spectrum of one channel (`channelId`) of the file at `filePath`.
Result<std::string> read_comparison_spectrum(Args& args, CommandContext&) {
  KORVANE_TRY(std::string path, args.text("filePath"));
  KORVANE_TRY(std::string channel_id, args.text("channelId"));
  KORVANE_TRY(readers::ComparisonSpectrum spectrum, readers::read_comparison_spectrum(path, channel_id));
  return readers::comparison_spectrum_json(spectrum);
}

// A save command: writes `bytes` to `filePath`; `Kind` names the file in its message.
template <const std::string_view& Kind>
Result<std::string> save(Args& args, CommandContext&) {
  // `SyncCommand` is a plain function pointer and can carry no captured state, so the kind is a
  // template argument and each kind gets a function of its own.
  return save_file(args, Kind);
}

// These must stay named objects with static storage: `save` takes its kind by reference as a
// template argument, which a string literal or a temporary cannot be.
constexpr std::string_view kPng = "PNG", kCsv = "CSV", kPdf = "PDF";
// The cast picks the overload that takes an rvalue; an overloaded name alone could not be deduced
// for the `auto Json` parameter.
constexpr auto rucd_json = static_cast<std::string (*)(readers::RucdMeasurement&&)>(readers::rucd_measurement_json);

// Rows in the order of the command interface's table; a name without an operation is left out.
constexpr CommandEntry kTable[] = {
    {"read_rucd", read_file<readers::read_rucd, rucd_json>},
    {"read_fft_csv", read_file<readers::read_fft_csv, readers::fft_csv_spectrum_json>},
    {"read_txv_fft", read_file<readers::txv::read_txv_fft, readers::measurement_json>},
    {"read_ci_record", read_file<readers::ci::read_ci_record, readers::ci::ci_measurement_json>},
    {"read_comparison_file_metadata",
     read_file<readers::read_comparison_file_metadata, readers::comparison_file_metadata_json>},
    {"read_comparison_spectrum", read_comparison_spectrum},
    {"save_chart_image", save<kPng>},
    {"save_recorder_csv", save<kCsv>},
    {"save_frequency_analysis_report", save<kPdf>},
    {"get_startup_file_path", get_startup_file_path},
    {"analyze_frequency_spectrum", analyze_frequency_spectrum},
    {"recorder_probe_wav", read_file<recorder::probe_wav_file, recorder::wav_probe_json>},
    {"recorder_read_wav_block", recorder_read_wav_block},
    {"recorder_cancel_statistics", recorder_cancel_statistics},
    {"recorder_cancel_asa", recorder_cancel_asa},
    {"recorder_read_rpm", nullptr, recorder_read_rpm, "RPM worker: "},
    {"recorder_read_statistics", nullptr, recorder_read_statistics, "Statistics worker: "},
    {"recorder_read_avd_statistics", nullptr, recorder_read_avd_statistics, "Statistics worker: "},
    {"recorder_read_asa_spectra", nullptr, recorder_read_asa_spectra, "ASA worker: "},
    {"recorder_detect_asa_peaks", nullptr, recorder_detect_asa_peaks, "ASA peak detector worker: "},
    {"recorder_track_asa_peaks", nullptr, recorder_track_asa_peaks, "ASA peak tracking worker: "},
    {"recorder_read_asa_significance", nullptr, recorder_read_asa_significance, "ASA Stage-4 worker: "},
    {"recorder_read_asa_groups", nullptr, recorder_read_asa_groups, "ASA Stage-5 worker: "},
    {"recorder_read_asa_presentation", nullptr, recorder_read_asa_presentation, "ASA Stage 6.3B worker: "},
};

// Length of the longest names in the table, such as `save_frequency_analysis_report`. Raise it
// before adding a longer name, because `ByLength` indexes its array without a bounds check.
constexpr std::size_t kMaxNameLength = 30;

// Slot n holds the entries whose name has n characters, hence one slot more than the maximum
// length. The pointers stay valid because `kTable` has static storage.
struct ByLength {
  std::array<std::vector<const CommandEntry*>, kMaxNameLength + 1> rows;
  ByLength() {
    for (const CommandEntry& e : kTable) rows[e.name.size()].push_back(&e);
  }
};

}  // namespace

std::span<const CommandEntry> command_table() { return kTable; }

const CommandEntry* find_command(std::string_view name) {
  // Built on the first call; initialization of a local static is thread-safe, and the index is
  // only read afterwards.
  static const ByLength index;
  // Nine is the length of the shortest name, `read_rucd`. A shorter command added to the table
  // would not be found until this bound is lowered. The upper bound also keeps the index below
  // inside the array.
  if (name.size() < 9 || name.size() > kMaxNameLength) return nullptr;
  for (const CommandEntry* e : index.rows[name.size()])
    if (e->name == name) return e;
  return nullptr;
}

}  // namespace korvane::commands
