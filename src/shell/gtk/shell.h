// run(): the program's one start-up path. It assembles the shell (window state kept for size
// and position only, the opener, the native dialogs), registers the startup file (the setup
// step) and the command dispatcher, builds the application configuration on a thread of its own
// with an 8 MiB stack, and runs the window's event loop on the calling thread until the window
// closes. Every start-up failure, no display included, writes its message to standard error
// and gives exit code 101.
#pragma once

#include <functional>

#include "shell/gtk/bridge.h"

namespace korvane::shell {

class ShellWindow;

inline constexpr int kStartupFailureExit = 101;

// For test programs that drive the real shell: a wrapper around the command handler, and a
// callback once the window exists.
struct ShellHooks {
  std::function<CommandHandler(CommandHandler)> wrap_handler;
  std::function<void(ShellWindow&)> on_window;
};

// The process exit code: 0 when the window was closed, 101 after a start-up failure.
int run(int argc, char** argv, const ShellHooks& hooks = {});

}  // namespace korvane::shell
