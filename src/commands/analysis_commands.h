// The command entry of the frequency analysis: decodes the spectrum, the reference frequency,
// the rotation status and the optional settings record, and replies the analysis result.
#pragma once

#include "commands/dispatcher.h"

namespace korvane::commands {

Result<std::string> analyze_frequency_spectrum(Args& args, CommandContext& ctx);

}  // namespace korvane::commands
