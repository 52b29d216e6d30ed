// Command entries of the comparison loaders: `read_comparison_file_metadata` (`filePath`; the
// file's comparable spectra, or null) and `read_comparison_spectrum` (`filePath`, `channelId`).
#pragma once

#include "commands/dispatcher.h"

namespace korvane::commands {

Result<std::string> read_comparison_file_metadata(Args& args, CommandContext& ctx);
Result<std::string> read_comparison_spectrum(Args& args, CommandContext& ctx);

}  // namespace korvane::commands
