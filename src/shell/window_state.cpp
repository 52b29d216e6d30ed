/*
 * Turns window geometry into JSON and back and keeps it in a file. Loading is lenient: an
 * unreadable file or unparsable text gives an empty map, and an entry without a usable size is
 * skipped alone. Saving reports its failures instead. A position counts only as a pair, both when
 * parsing and when writing.
 */
#include "shell/window_state.h"

#include <cerrno>
#include <filesystem>

#include <simdjson.h>

#include "core/file_read.h"
#include "core/file_save.h"
#include "core/json_writer.h"
#include "core/os_error.h"

namespace korvane::shell {
namespace {

constexpr std::int64_t kMaxExtent = 32767;  // the largest window side X11 and GTK take
constexpr std::uint64_t kMaxFileSize = 1 << 20;

// Gives nothing for a missing key, a value that is not an integer or one outside lo to kMaxExtent;
// the range check comes before the cast, so no value is cut to fit an int.
std::optional<int> read_int(const simdjson::dom::object& obj, std::string_view key, std::int64_t lo) {
  std::int64_t v = 0;
  if (obj.at_key(key).get(v) != simdjson::SUCCESS || v < lo || v > kMaxExtent) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace

WindowStates parse_window_states(std::string_view json) {
  WindowStates out;
  simdjson::dom::parser parser;
  simdjson::dom::object root;
  // The last argument lets simdjson copy the text into a buffer with the padding it needs, which a
  // string_view does not promise.
  if (parser.parse(json.data(), json.size(), true).get(root) != simdjson::SUCCESS) return out;
  for (auto [label, value] : root) {
    simdjson::dom::object obj;
    if (value.get(obj) != simdjson::SUCCESS) continue;
    auto w = read_int(obj, "width", 1);
    auto h = read_int(obj, "height", 1);
    if (!w || !h) continue;
    // Sizes start at 1, but positions may be negative, as on a monitor to the left of the main
    // one.
    WindowGeometry g{*w, *h, read_int(obj, "x", -kMaxExtent), read_int(obj, "y", -kMaxExtent)};
    if (!g.x || !g.y) g.x = g.y = std::nullopt;
    out[std::string(label)] = g;
  }
  return out;
}

std::string window_states_json(const WindowStates& states) {
  JsonWriter w;
  w.begin_object();
  for (const auto& [label, g] : states) {
    w.key(label).begin_object();
    w.field("width", g.width).field("height", g.height);
    if (g.x && g.y) w.field("x", *g.x).field("y", *g.y);
    w.end_object();
  }
  w.end_object();
  return w.take();
}

WindowStates load_window_states(const std::string& path) {
  auto bytes = read_whole_file(path, kMaxFileSize);
  if (!bytes.ok()) return {};
  return parse_window_states(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

Result<void> save_window_states(const std::string& path, const WindowStates& states) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (ec) return fail(os_error_text(ec.value()));
  const std::string text = window_states_json(states);
  return write_file_replacing(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool position_on_monitors(const WindowGeometry& g, std::span<const Rect> monitors) {
  if (!g.x || !g.y) return false;
  // The title-bar area: the top 40 pixels of the window, at least 40 pixels of it visible.
  constexpr int kGrip = 40;
  for (const Rect& m : monitors) {
    // The overlap is taken with each monitor alone, not summed. On a monitor 1920 wide starting at
    // 0, a window 800 wide at x = 1900 shows 20 pixels and fails, while x = 1880 shows 40 and
    // passes.
    const int left = std::max(*g.x, m.x), right = std::min(*g.x + g.width, m.x + m.width);
    const int top = std::max(*g.y, m.y), bottom = std::min(*g.y + kGrip, m.y + m.height);
    if (right - left >= kGrip && bottom > top) return true;
  }
  return false;
}

}  // namespace korvane::shell
