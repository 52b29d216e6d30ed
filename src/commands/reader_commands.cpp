/*
 * Decodes `filePath`, reads the TXV measurement and replies it as JSON, or passes on the first
 * failure.
 */
#include "commands/reader_commands.h"

#include "readers/txv/txv_fft.h"

namespace korvane::commands {

Result<std::string> read_txv_fft(Args& args, CommandContext&) {
  KORVANE_TRY(std::string path, args.text("filePath"));
  KORVANE_TRY(readers::Measurement m, readers::txv::read_txv_fft(path));
  return readers::measurement_json(m);
}

}  // namespace korvane::commands
