// The command entry of the Crystal Instruments reader: `read_ci_record` with `filePath`.
#pragma once

#include "commands/dispatcher.h"

namespace korvane::commands {

Result<std::string> read_ci_record(Args& args, CommandContext& ctx);

}  // namespace korvane::commands
