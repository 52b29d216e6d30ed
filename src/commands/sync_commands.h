// The synchronous command entries that have a body of their own in the command interface.
#pragma once

#include "commands/dispatcher.h"

namespace korvane::commands {

Result<std::string> get_startup_file_path(Args& args, CommandContext& ctx);
Result<std::string> save_chart_image(Args& args, CommandContext& ctx);
Result<std::string> save_recorder_csv(Args& args, CommandContext& ctx);
Result<std::string> save_frequency_analysis_report(Args& args, CommandContext& ctx);

}  // namespace korvane::commands
