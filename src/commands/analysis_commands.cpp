/*
 * Runs the analysis within the command call itself: the arguments are decoded in turn, the first
 * failure ends the command, and the finished result record is written out as the JSON reply.
 */
#include "commands/analysis_commands.h"

#include "analysis/frequency_analysis.h"
#include "commands/wire/analysis_wire.h"
#include "core/json_writer.h"

namespace korvane::commands {

Result<std::string> analyze_frequency_spectrum(Args& args, CommandContext&) {
  using analysis::FrequencyAnalysisSettings;
  KORVANE_TRY(std::vector<double> frequency_hz, args.number_array("frequencyHz"));
  KORVANE_TRY(std::vector<double> amplitude, args.number_array("amplitude"));
  KORVANE_TRY(std::optional<double> reference, args.optional_number("referenceFrequencyHz"));
  KORVANE_TRY(std::string rotation_status, args.text("rotationStatus"));
  // An absent record stays an empty optional and is passed on as such, so what applies then is
  // left to the analysis.
  KORVANE_TRY(std::optional<FrequencyAnalysisSettings> settings,
              args.optional_settings("settings", analysis::kFrequencyAnalysisSettingsName,
                                     analysis::kFrequencyAnalysisSettingsFields, FrequencyAnalysisSettings{}));
  KORVANE_TRY(
      analysis::FrequencyAnalysisResult result,
      analysis::analyze_frequency_spectrum(std::move(frequency_hz), amplitude, reference, rotation_status, settings));
  // The size grows with the peak count: 10 peaks give 512 + 10 × 256 = 3072.
  JsonWriter w(512 + result.significant_peaks.size() * 256);
  analysis::write_json(w, result);
  return w.take();
}

}  // namespace korvane::commands
