// Command entries of the secondary readers: `read_rucd` (a RUCD CSV/WAV pair) and `read_fft_csv`
// (a plain two-column spectrum file), each taking `filePath`.
#pragma once

#include "commands/dispatcher.h"

namespace korvane::commands {

Result<std::string> read_rucd(Args& args, CommandContext& ctx);
Result<std::string> read_fft_csv(Args& args, CommandContext& ctx);

}  // namespace korvane::commands
