// The six ASA recording commands (each decodes the seven request values first, then its settings
// records, and runs its stage chain as a job) and the sync command `recorder_cancel_asa`.
#pragma once

#include "commands/dispatcher.h"

namespace korvane::commands {

Result<std::string> recorder_cancel_asa(Args& args, CommandContext& ctx);

Result<Job> recorder_read_asa_spectra(Args& args, CommandContext& ctx);
Result<Job> recorder_detect_asa_peaks(Args& args, CommandContext& ctx);
Result<Job> recorder_track_asa_peaks(Args& args, CommandContext& ctx);
Result<Job> recorder_read_asa_significance(Args& args, CommandContext& ctx);
Result<Job> recorder_read_asa_groups(Args& args, CommandContext& ctx);
Result<Job> recorder_read_asa_presentation(Args& args, CommandContext& ctx);

}  // namespace korvane::commands
