/*
 * Serves the RUCD and plain CSV spectrum readers: each command decodes `filePath`, reads the file
 * and replies JSON, or the first failure.
 */
#include "commands/secondary_reader_commands.h"

#include "readers/fft_csv.h"
#include "readers/rucd.h"

namespace korvane::commands {

Result<std::string> read_rucd(Args& args, CommandContext&) {
  KORVANE_TRY(std::string path, args.text("filePath"));
  KORVANE_TRY(readers::RucdMeasurement m, readers::read_rucd(path));
  // Moved because the measurement is not needed again, which selects the rvalue overload.
  return readers::rucd_measurement_json(std::move(m));
}

Result<std::string> read_fft_csv(Args& args, CommandContext&) {
  KORVANE_TRY(std::string path, args.text("filePath"));
  KORVANE_TRY(readers::FftCsvSpectrum spectrum, readers::read_fft_csv(path));
  return readers::fft_csv_spectrum_json(spectrum);
}

}  // namespace korvane::commands
