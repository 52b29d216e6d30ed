/*
 * Serves the two comparison loaders: each decodes its arguments, calls the reader and turns the
 * result into JSON, stopping at the first step that fails.
 */
#include "commands/comparison_commands.h"

#include "readers/comparison_metadata.h"
#include "readers/comparison_spectrum.h"

namespace korvane::commands {

Result<std::string> read_comparison_file_metadata(Args& args, CommandContext&) {
  KORVANE_TRY(std::string path, args.text("filePath"));
  KORVANE_TRY(auto metadata, readers::read_comparison_file_metadata(path));
  return readers::comparison_file_metadata_json(metadata);
}

// The path is decoded before the channel, so when both arguments are bad the reply is about
// `filePath`.
Result<std::string> read_comparison_spectrum(Args& args, CommandContext&) {
  KORVANE_TRY(std::string path, args.text("filePath"));
  KORVANE_TRY(std::string channel_id, args.text("channelId"));
  KORVANE_TRY(readers::ComparisonSpectrum spectrum, readers::read_comparison_spectrum(path, channel_id));
  return readers::comparison_spectrum_json(spectrum);
}

}  // namespace korvane::commands
