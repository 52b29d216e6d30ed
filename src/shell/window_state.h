// Window state kept between runs: each window's inner size and position, by window label, in
// ".window-state.json" of the application's per-user data folder:
//   {"main":{"width":800,"height":600,"x":120,"y":80}}
// Only size and position are kept: a window closed maximized or full screen keeps the size and
// position it had before. A file that cannot be read or parsed counts as no state.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace korvane::shell {

inline constexpr std::string_view kWindowStateFile = ".window-state.json";

struct WindowGeometry {
  int width = 0;
  int height = 0;
  std::optional<int> x;  // absent where the system does not let the program place windows
  std::optional<int> y;
  bool operator==(const WindowGeometry&) const = default;
};

using WindowStates = std::map<std::string, WindowGeometry>;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

WindowStates parse_window_states(std::string_view json);
std::string window_states_json(const WindowStates& states);

WindowStates load_window_states(const std::string& path);
// Writes the file (replacing it whole), creating its folder where needed.
Result<void> save_window_states(const std::string& path, const WindowStates& states);

// Whether a saved position still puts the window's top-left area on one of the monitors, so a
// window saved on a monitor that is gone is placed by the system instead.
bool position_on_monitors(const WindowGeometry& g, std::span<const Rect> monitors);

}  // namespace korvane::shell
