// Command entries of the measurement readers: decode the arguments, call the reader, reply its
// record as JSON or its message unchanged.
#pragma once

#include "commands/dispatcher.h"

namespace korvane::commands {

Result<std::string> read_txv_fft(Args& args, CommandContext& ctx);

}  // namespace korvane::commands
