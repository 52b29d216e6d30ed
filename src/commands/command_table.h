// The command table: the 24 command names, matched by length first and then as whole names.
// A command whose operation is not built has no row, so its name answers "Command {} not found".
#pragma once

#include <span>

#include "commands/dispatcher.h"

namespace korvane::commands {

std::span<const CommandEntry> command_table();

}  // namespace korvane::commands
