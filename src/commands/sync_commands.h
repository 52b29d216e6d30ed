// The synchronous command entries that have a body of their own in the command interface.
#pragma once

#include <string>
#include <string_view>

#include "commands/dispatcher.h"

namespace korvane::commands {

Result<std::string> get_startup_file_path(Args& args, CommandContext& ctx);
// The body of the save commands: writes `bytes` to `filePath`, replacing the file; `kind` ("PNG",
// "CSV", "PDF") names the file in the message of a failed write.
Result<std::string> save_file(Args& args, std::string_view kind);

}  // namespace korvane::commands
