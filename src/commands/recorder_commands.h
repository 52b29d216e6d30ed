// The recorder's command entries: the block read (sync), the statistics cancel (sync),
// and the three recording jobs (async): tachometer RPM, block statistics, and the registered,
// cancellable A/V/D block statistics with progress messages.
#pragma once

#include "commands/dispatcher.h"

namespace korvane::commands {

Result<std::string> recorder_read_wav_block(Args& args, CommandContext& ctx);
Result<std::string> recorder_cancel_statistics(Args& args, CommandContext& ctx);

Result<Job> recorder_read_rpm(Args& args, CommandContext& ctx);
Result<Job> recorder_read_statistics(Args& args, CommandContext& ctx);
Result<Job> recorder_read_avd_statistics(Args& args, CommandContext& ctx);

}  // namespace korvane::commands
