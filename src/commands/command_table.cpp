#include "commands/command_table.h"

#include <array>
#include <vector>

#include "commands/analysis_commands.h"
#include "commands/asa_commands.h"
#include "commands/ci_commands.h"
#include "commands/comparison_commands.h"
#include "commands/reader_commands.h"
#include "commands/recorder_commands.h"
#include "commands/secondary_reader_commands.h"
#include "commands/sync_commands.h"

namespace korvane::commands {
namespace {

// Rows in the order of the command interface's table; a name without an operation is left out.
constexpr CommandEntry kTable[] = {
    {"read_rucd", read_rucd},
    {"read_fft_csv", read_fft_csv},
    {"read_txv_fft", read_txv_fft},
    {"read_ci_record", read_ci_record},
    {"read_comparison_file_metadata", read_comparison_file_metadata},
    {"read_comparison_spectrum", read_comparison_spectrum},
    {"save_chart_image", save_chart_image},
    {"save_recorder_csv", save_recorder_csv},
    {"save_frequency_analysis_report", save_frequency_analysis_report},
    {"get_startup_file_path", get_startup_file_path},
    {"analyze_frequency_spectrum", analyze_frequency_spectrum},
    {"recorder_probe_wav", recorder_probe_wav},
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

constexpr std::size_t kMaxNameLength = 30;

struct ByLength {
  std::array<std::vector<const CommandEntry*>, kMaxNameLength + 1> rows;
  ByLength() {
    for (const CommandEntry& e : kTable) rows[e.name.size()].push_back(&e);
  }
};

}  // namespace

std::span<const CommandEntry> command_table() { return kTable; }

const CommandEntry* find_command(std::string_view name) {
  static const ByLength index;
  if (name.size() < 9 || name.size() > kMaxNameLength) return nullptr;
  for (const CommandEntry* e : index.rows[name.size()])
    if (e->name == name) return e;
  return nullptr;
}

}  // namespace korvane::commands
