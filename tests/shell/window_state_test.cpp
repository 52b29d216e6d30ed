/*
 * Checks how window sizes and positions are stored as JSON and judged when read back. Reading is
 * lenient: a missing file or unusable content gives an empty map instead of an error. A stored
 * position is tested separately against the monitors, because it may lie outside them.
 */
#include "shell/window_state.h"

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"

namespace korvane::shell {
namespace {

TEST(WindowState, SavedStateReadsBackAndKeepsOtherWindows) {
  testing::TempDir dir;
  const std::string path = dir.file("com.tessmark.korvane/.window-state.json");
  // Nothing has been saved yet, so this is the missing-file case.
  EXPECT_TRUE(load_window_states(path).empty());
  WindowStates states{{"main", {900, 700, 50, 60}}, {"other", {300, 200, std::nullopt, std::nullopt}}};
  ASSERT_TRUE(save_window_states(path, states).ok());
  EXPECT_EQ(load_window_states(path), states);
  EXPECT_EQ(window_states_json({{"main", {900, 700, 50, 60}}}), R"({"main":{"width":900,"height":700,"x":50,"y":60}})");
}

TEST(WindowState, BadFilesAndValuesCountAsNoState) {
  // A width that is zero, negative, fractional or as large as 99999 discards the window's whole
  // entry, not just that value.
  for (std::string_view text :
       {"", "{", "[]", "{\"main\":5}", "{\"main\":{\"width\":0,\"height\":600}}",
        "{\"main\":{\"width\":-5,\"height\":600}}", "{\"main\":{\"width\":99999,\"height\":600}}",
        "{\"main\":{\"width\":800.5,\"height\":600}}"})
    EXPECT_TRUE(parse_window_states(text).empty()) << text;
  // A position with one coordinate only is dropped; the size stays.
  const auto half = parse_window_states(R"({"main":{"width":800,"height":600,"x":10}})");
  EXPECT_EQ(half.at("main"), (WindowGeometry{800, 600, std::nullopt, std::nullopt}));
}

TEST(WindowState, PositionCountsOnlyOnAMonitor) {
  // The second monitor begins where the first ends, at x = 1920, so the window at 2000,500 lies on
  // it alone.
  const Rect monitors[] = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  struct Case {
    WindowGeometry g;
    bool on;
  } cases[] = {
      {{800, 600, 100, 100}, true},   {{800, 600, 2000, 500}, true},
      {{800, 600, -790, 100}, false},  // only 10 pixels still on the screen
      {{800, 600, 5000, 100}, false}, {{800, 600, 100, 1079}, true},
      {{800, 600, 100, 1100}, false}, {{800, 600, std::nullopt, std::nullopt}, false},
  };
  // At x = -790 a window 800 wide ends at x = 10, too little to count. At y = 1079 its top edge is
  // on the last row of a screen 1080 high, which is enough; y = 1100 is below it.
  for (const Case& c : cases) EXPECT_EQ(position_on_monitors(c.g, monitors), c.on) << *c.g.x << "," << *c.g.y;
}

}  // namespace
}  // namespace korvane::shell
