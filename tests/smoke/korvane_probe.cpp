// korvane-probe: the real shell (window, web view, embedded page, bridge, dispatcher) driven
// from inside, for the smoke test and the start-up and bridge benchmarks.
//
//   korvane-probe [--script FILE.js] [--place X,Y,W,H] [--snapshot OUT.png] [--reload-check]
//                 [--drag-source URI] [--ready-file PATH] [--rounds N] [--rounds-for SECONDS]
//                 [--reload-every N]
//                 [-- KORVANE-ARGS...]
//
// Once the page shows its content (first paint), it runs FILE.js in the page as the body of an
// async function, then optionally checks that a channel of the old page fails after a reload,
// moves and resizes the window, writes a snapshot of the window, and closes the window as a user
// would. --drag-source opens a second window at (850, 20), 120 × 120, from which a drag with
// the mouse carries URI as "text/uri-list" (the smoke test drives the mouse with xdotool).
// The page script may post {type: "ready"} to the korvaneProbe handler: the probe then creates
// the --ready-file, for a test that waits to act on the window ({type: "ready", name: N} creates
// the file of that path with "." and N appended, for a later step). It prints one JSON line:
// {"paintMs", "stages", "window", "startupText", "result", "afterReload", "snapshot",
// "scriptDialogs", "console", "bulkFiles"}: paintMs and the start-up stages in ms from the
// program's start (stages.startedAtMs: that start on the system clock, in ms since the epoch);
// the window's message boxes (answered at once) as {title, text, secondary}, and the page's
// console errors and warnings, uncaught exceptions and failed loads as {level, text}.
// --rounds and --rounds-for run FILE.js again and again (its argument ROUND counts from 1; the
// page is reloaded after every N-th round, default 2) until at least N rounds have run and
// SECONDS have passed (either alone: that one), or a round fails, and add "rounds":
// per round its result and, right after it, the memory (resident kB) of this process ("ui") and
// of the page's web process ("web"). Then, after a last round that did not fail, once no request
// of the page to the bridge and no job it gave a worker is open, and with the pointer outside
// the window, "idle": the CPU used by both, in % of one core, over windows of 5 s until both are
// under 5 % (at most 6 windows), and "answers": {version: what the page's own client then gets
// for plugin:app|version, framesAtRest: the page's animation frames in the last idle window};
// and at the end "bulkFiles", as the page's {bulkFiles: true} below.
// The probe waits for what it acts on (the first paint, a placed window, a drawn snapshot)
// without a budget of its own; the caller bounds the whole run. Each step it comes to goes to
// stderr as a line "korvane-probe: STEP", so that a caller's hang guard can name the step.
// Besides the program's commands, the page can call:
//   probe_progress {progress: channel, count, pauseMs?, numbers?}
//                                              sends `count` messages from a worker thread, each
//                                              after a pause of pauseMs (default 0), then replies
//                                              {"sent": count} from that thread (with "numbers":
//                                              an array of that many numbers when given)
//   probe_echo {text, times}                   replies an array of `times` copies of `text`
//   bench_numbers {count?}                     replies an array of `count` numbers (default
//                                              1,000,000): the text that bench_numbers_prepare
//                                              made for that count, else one made then
//   bench_numbers_prepare {count?}             makes that text ahead, as a command's reply is
//                                              written before it is given; replies null
//   probe_hold {key, count?, message?}         replies once released: an array of `count`
//                                              numbers (default 1), or fails with `message`
//   probe_release {key}                        releases that request, whose reply then comes
//                                              from a worker thread; replies null
//   and post {type: "dark", value} to the korvaneProbe handler to change GTK's dark preference.
// Real input and looks, through window.webkit.messageHandlers.korvaneProbeInput.postMessage(R),
// which resolves when done (tests/smoke/page_kit.js wraps them):
//   [[ACTION, ...], ...]    xdotool runs the actions in order: "move" X Y (page coordinates),
//                           "down"/"up"/"click" BUTTON, "key" KEYS, "keydown"/"keyup" KEYS
//                           (a key held between them), "type" TEXT [MS_PER_KEY], "wait" SECONDS
//   {snapshot: PATH, rect}  a snapshot of the window; resolves with its number of colours (up to
//                           64), of the page rectangle rect = [x, y, w, h] when given
//   {screen: PATH}          the whole screen, native dialogs and menus included
//   {resize: [W, H]}        the window's new size
//   {menus: true}           the open menus, each as the list of its item labels ("-" a separator)
//   {tooltip: true}         the window's tooltip while one shows: {x, y, width, height} in page
//                           coordinates, else null
//   {clipboard: true}       the desktop clipboard: {targets, png: the size of its PNG image}
//   {fileDialog: true}      the open file chooser as {title, x, y, width, height, accept: [X, Y]}
//                           in page coordinates (accept: the middle of its Open or Save button),
//                           or null
//   {fileDialogSelect: PATH}  in the open file chooser, goes to the folder of PATH and selects
//                           it (a save dialog: takes PATH as the name to save to); PATH ending
//                           in "/" is a folder to go to, with the keyboard focus on its list of
//                           files; resolves once the chooser shows it chosen
//   {fileSize: PATH}        the size of the file at PATH, or -1
//   {bulkFiles: true}       the memory files of replies handed over aside that each process
//                           holds open or mapped: {ui, web}
//   {contextGone: true}     resolves once WebKit has let go of the script context this request
//                           came in (it does after some idle seconds), failing after 300 s
#include <cairo.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "commands/dispatcher.h"
#include "core/file_read.h"
#include "core/json_args.h"
#include "core/json_writer.h"
#include "core/number_format.h"
#include "shell/gtk/page_state.h"
#include "shell/gtk/shell.h"
#include "shell/gtk/shell_window.h"

using namespace korvane;
using namespace korvane::shell;

namespace {

const auto g_start = std::chrono::steady_clock::now();
// The same moment on the system clock, for a benchmark that relates it to the page's own clock.
const auto g_start_epoch = std::chrono::system_clock::now();

struct Probe {
  std::string script;
  bool reload_check = false;
  bool place = false;
  int px = 0, py = 0, pw = 0, ph = 0;
  std::string snapshot_path;

  ShellWindow* window = nullptr;
  bool painted = false;
  double paint_ms = -1;
  // Start-up stages, in ms from the start: the shell's command handler set up (display, web
  // context), the window built, the page's navigation committed and finished.
  double shell_ms = -1, window_ms = -1, committed_ms = -1, loaded_ms = -1;
  std::string startup_text;
  std::string window_json = "null";
  std::string result = "null";
  std::string after_reload = "null";
  std::string snapshot = "null";
  std::string dialogs = "[]";
  std::vector<std::string> dialog_messages;
  std::vector<std::string> console;  // JSON texts {level, text}

  std::string drag_uri;
  std::string ready_file;
  std::shared_ptr<commands::CallingPage> last_page;
  std::uint32_t last_channel = 0;
  bool reloading = false;
  int snapshot_attempts = 0;

  bool rounds_mode = false;
  std::size_t min_rounds = 0;
  double rounds_for_s = 0;
  int reload_every = 2;
  std::chrono::steady_clock::time_point rounds_start;
  std::vector<std::string> rounds;
  bool round_after_reload = false;
  std::string idle = "null";
  std::string answers = "null";
  std::string bulk_files = "null";
};

Probe g_probe;

double elapsed_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_start).count();
}

// The step the probe has come to, for a caller whose hang guard fires.
void step(const std::string& what) {
  std::fprintf(stderr, "korvane-probe: %s\n", what.c_str());
  std::fflush(stderr);
}

std::string json_text(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

// An array of n numbers i * 0.001 + 1/3.
std::string numbers_json(std::size_t n) {
  std::vector<double> v(n);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i) * 0.001 + 1.0 / 3.0;
  JsonWriter w(v.size() * 20);
  w.number_array(v);
  return w.take();
}

// bench_numbers: the texts by count, and the one prepared for the next reply.
std::map<std::uint32_t, std::string> g_numbers;
std::optional<std::pair<std::uint32_t, std::string>> g_prepared_numbers;

bool bench_numbers(commands::Request& request) {
  auto count = Args(request.command, request.body).optional_count32("count");
  if (!count.ok()) {
    request.responder->reject(count.error());
    return true;
  }
  const std::uint32_t n = count->value_or(1'000'000);
  auto made = g_numbers.find(n);
  if (made == g_numbers.end()) made = g_numbers.emplace(n, numbers_json(n)).first;
  if (request.command == "bench_numbers_prepare") {
    g_prepared_numbers.emplace(n, made->second);
    request.responder->resolve("null");
  } else if (g_prepared_numbers && g_prepared_numbers->first == n) {
    request.responder->resolve(std::move(g_prepared_numbers->second));
    g_prepared_numbers.reset();
  } else {
    request.responder->resolve(made->second);
  }
  return true;
}

// probe_hold and probe_release: the held requests' answers, by key.
std::map<std::string, std::function<void()>> g_held;

bool hold_or_release(commands::Request& request) {
  Args args(request.command, request.body);
  auto key = args.text("key");
  if (!key.ok()) {
    request.responder->reject(key.error());
    return true;
  }
  if (request.command == "probe_release") {
    auto it = g_held.find(*key);
    if (it == g_held.end()) {
      request.responder->reject("nothing held under " + *key);
      return true;
    }
    std::thread(std::move(it->second)).detach();
    g_held.erase(it);
    request.responder->resolve("null");
    return true;
  }
  auto count = args.optional_count32("count");
  auto message = args.optional_text("message");
  if (!count.ok() || !message.ok()) {
    request.responder->reject(!count.ok() ? count.error() : message.error());
    return true;
  }
  g_held[*key] = [responder = std::shared_ptr<commands::Responder>(std::move(request.responder)),
                  n = count->value_or(1), message = *message] {
    if (message)
      responder->reject(*message);
    else
      responder->resolve(numbers_json(n));
  };
  return true;
}

CommandHandler wrap(CommandHandler inner) {
  g_probe.shell_ms = elapsed_ms();
  return [inner = std::move(inner)](commands::Request& request) {
    if (request.command == "bench_numbers" || request.command == "bench_numbers_prepare") return bench_numbers(request);
    if (request.command == "probe_hold" || request.command == "probe_release") return hold_or_release(request);
    if (request.command == "probe_echo") {
      Args args(request.command, request.body);
      auto text = args.text("text");
      auto times = args.count32("times");
      if (!text.ok() || !times.ok()) {
        request.responder->reject(!text.ok() ? text.error() : times.error());
        return true;
      }
      JsonWriter w;
      w.string_array(std::vector<std::string>(*times, *text));
      request.responder->resolve(w.take());
      return true;
    }
    if (request.command == "probe_progress") {
      Args args(request.command, request.body);
      auto channel = args.channel("progress");
      auto count = args.count32("count");
      auto pause = args.optional_count32("pauseMs");
      auto numbers = args.optional_count32("numbers");
      if (!channel.ok() || !count.ok() || !pause.ok() || !numbers.ok()) {
        request.responder->reject(!channel.ok() ? channel.error()
                                  : !count.ok() ? count.error()
                                  : !pause.ok() ? pause.error()
                                                : numbers.error());
        return true;
      }
      g_probe.last_page = request.page;
      g_probe.last_channel = *channel;
      std::shared_ptr<commands::Responder> responder = std::move(request.responder);
      std::thread([page = request.page, id = *channel, n = *count, pause_ms = pause->value_or(0), numbers = *numbers,
                   responder] {
        for (std::uint32_t i = 0; i < n; ++i) {
          if (pause_ms) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
          auto sent = page->send_channel(id, "{\"i\":" + std::to_string(i) + "}");
          if (!sent.ok()) return responder->reject(sent.error());
        }
        responder->resolve("{\"sent\":" + std::to_string(n) +
                           (numbers ? ",\"numbers\":" + numbers_json(*numbers) : std::string()) + "}");
      }).detach();
      return true;
    }
    return inner(request);
  };
}

std::string bulk_files_json();

void finish() {
  step("closing the window");
  g_probe.bulk_files = bulk_files_json();
  g_probe.window->close();
}

// The distinct colours of a snapshot, or of its rectangle (x, y, w, h), up to 64: a blank view
// has one.
std::size_t count_colours(cairo_surface_t* surface, std::array<int, 4> rect = {0, 0, 1 << 30, 1 << 30}) {
  cairo_surface_flush(surface);
  const int w = std::min(cairo_image_surface_get_width(surface), rect[0] + rect[2]);
  const int h = std::min(cairo_image_surface_get_height(surface), rect[1] + rect[3]);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<std::uint32_t> seen;
  for (int y = std::max(0, rect[1]); y < h && seen.size() < 64; y += 2)
    for (int x = std::max(0, rect[0]); x < w && seen.size() < 64; x += 2) {
      std::uint32_t px;
      std::memcpy(&px, data + y * stride + x * 4, 4);
      if (std::find(seen.begin(), seen.end(), px) == seen.end()) seen.push_back(px);
    }
  return seen.size();
}

gboolean after_placing(gpointer);

void on_snapshot(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!surface) {
    g_probe.snapshot = json_text(std::string("snapshot failed: ") + (error ? error->message : "?"));
    if (error) g_error_free(error);
    return finish();
  }
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const std::size_t colours = count_colours(surface);
  // A page that has just (re)loaded may not have drawn yet: look again until it has (the
  // attempts only keep a blank page from being looked at for ever).
  if (colours <= 2 && ++g_probe.snapshot_attempts < 3000) {
    if (g_probe.snapshot_attempts == 1) step("waiting for a snapshot that is not blank");
    cairo_surface_destroy(surface);
    g_timeout_add(200, after_placing, nullptr);
    return;
  }
  const cairo_status_t written = cairo_surface_write_to_png(surface, g_probe.snapshot_path.c_str());
  cairo_surface_destroy(surface);
  g_probe.snapshot = "{\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) +
                     ",\"colours\":" + std::to_string(colours) +
                     ",\"written\":" + (written == CAIRO_STATUS_SUCCESS ? "true" : "false") + "}";
  finish();
}

gboolean after_placing(gpointer) {
  if (!g_probe.snapshot_path.empty()) {
    webkit_web_view_get_snapshot(g_probe.window->view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 nullptr, on_snapshot, nullptr);
  } else {
    finish();
  }
  return G_SOURCE_REMOVE;
}

// Waits until the window has the place asked for, then goes on (a window manager that does not
// place it leaves the check of the place to the caller).
gboolean until_placed(gpointer) {
  static int tries = 0;
  if (tries == 0) step("waiting for the window's place");
  GtkWindow* w = g_probe.window->window();
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(w, &x, &y);
  gtk_window_get_size(w, &width, &height);
  const bool placed = x == g_probe.px && y == g_probe.py && width == g_probe.pw && height == g_probe.ph;
  if (!placed && ++tries < 12000) return G_SOURCE_CONTINUE;
  after_placing(nullptr);
  return G_SOURCE_REMOVE;
}

void place_and_snapshot() {
  if (!g_probe.place) {
    g_idle_add(after_placing, nullptr);
    return;
  }
  gtk_window_move(g_probe.window->window(), g_probe.px, g_probe.py);
  gtk_window_resize(g_probe.window->window(), g_probe.pw, g_probe.ph);
  g_timeout_add(50, until_placed, nullptr);
}

// What /proc tells of a process: its resident memory and the CPU time it has used.
struct ProcFigures {
  long rss_kb = -1;
  double cpu_s = 0;
};

// A file of /proc, whose size the file system does not tell.
std::string proc_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ProcFigures proc_figures(pid_t pid) {
  ProcFigures f;
  const std::string dir = "/proc/" + std::to_string(pid);
  if (const std::string text = proc_text(dir + "/stat"); text.find(')') != std::string::npos) {
    // After the command name in parentheses: state (3), ppid (4), … utime (14), stime (15).
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stod(field);
      if (i == 15) stime = std::stod(field);
    }
    f.cpu_s = (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  {
    const std::string text = proc_text(dir + "/status");
    if (auto at = text.find("VmRSS:"); at != std::string::npos) f.rss_kb = std::stol(text.substr(at + 6));
  }
  return f;
}

// The page's web process: this process's child of that name.
std::optional<pid_t> web_process() {
  const pid_t self = getpid();
  GDir* proc = g_dir_open("/proc", 0, nullptr);
  if (!proc) return std::nullopt;
  std::optional<pid_t> found;
  while (const char* name = g_dir_read_name(proc)) {
    if (!g_ascii_isdigit(name[0])) continue;
    const std::string text = proc_text(std::string("/proc/") + name + "/stat");
    const auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string comm = text.substr(open + 1, close - open - 1);
    const pid_t ppid = static_cast<pid_t>(std::atol(text.c_str() + close + 4));
    if (ppid == self && comm.starts_with("WebKitWebProces")) found = static_cast<pid_t>(std::atol(name));
  }
  g_dir_close(proc);
  return found;
}

// The memory files of replies handed over aside that process `pid` holds open or mapped.
int bulk_files(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid);
  int n = 0;
  if (GDir* fds = g_dir_open((dir + "/fd").c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(fds)) {
      gchar* target = g_file_read_link((dir + "/fd/" + name).c_str(), nullptr);
      if (target && std::strstr(target, "memfd:korvane-reply")) ++n;
      g_free(target);
    }
    g_dir_close(fds);
  }
  const std::string maps = proc_text(dir + "/maps");
  for (auto at = maps.find("memfd:korvane-reply"); at != std::string::npos;
       at = maps.find("memfd:korvane-reply", at + 1))
    ++n;
  return n;
}

std::string bulk_files_json() {
  const auto web = web_process();
  return "{\"ui\":" + std::to_string(bulk_files(getpid())) + ",\"web\":" + std::to_string(web ? bulk_files(*web) : -1) +
         "}";
}

std::string memory_json() {
  const auto web = web_process();
  return "{\"ui\":" + std::to_string(proc_figures(getpid()).rss_kb) +
         ",\"web\":" + std::to_string(web ? proc_figures(*web).rss_kb : -1) + "}";
}

void on_script_done(GObject* source, GAsyncResult* result, gpointer);

void run_script() {
  step(g_probe.rounds_mode ? "running the script, round " + std::to_string(g_probe.rounds.size() + 1)
                           : "running the script");
  GVariant* args = g_variant_new_parsed("{'ROUND': <%i>}", static_cast<gint32>(g_probe.rounds.size() + 1));
  webkit_web_view_call_async_javascript_function(g_probe.window->view(), g_probe.script.c_str(), -1, args, nullptr,
                                                 "probe.js", nullptr, on_script_done, nullptr);
}

// The outcome of a script run with webkit_web_view_call_async_javascript_function: its value as
// JSON, or `failed` followed by the failure as a JSON text.
std::string script_outcome(GObject* source, GAsyncResult* result, const char* failed) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  std::string outcome;
  if (value) {
    char* json = jsc_value_to_json(value, 0);
    outcome = json ? json : "null";
    g_free(json);
    g_object_unref(value);
  } else {
    outcome = json_text(std::string(failed) + (error ? error->message : "?"));
    if (error) g_error_free(error);
  }
  return outcome;
}

void on_answers(GObject* source, GAsyncResult* result, gpointer) {
  g_probe.answers = script_outcome(source, result, "failed: ");
  place_and_snapshot();
}

// CPU used in the last window, by both processes, until they rest.
struct IdleWindow {
  std::chrono::steady_clock::time_point start;
  double ui_s = 0, web_s = 0;
  std::optional<pid_t> web;
  std::vector<std::string> windows;
};

gboolean measure_idle(gpointer data) {
  auto* idle = static_cast<IdleWindow*>(data);
  const auto now = std::chrono::steady_clock::now();
  const double wall = std::chrono::duration<double>(now - idle->start).count();
  const double ui = proc_figures(getpid()).cpu_s, web = idle->web ? proc_figures(*idle->web).cpu_s : 0;
  // Decided on as written (two decimals), so that a figure reported under 5 % is under 5 %.
  const auto percent = [&](double cpu_s) { return std::round(100 * 100 * cpu_s / wall) / 100; };
  const double ui_pct = percent(ui - idle->ui_s), web_pct = percent(web - idle->web_s);
  idle->windows.push_back("{\"ui\":" + format_fixed(ui_pct, 2) + ",\"web\":" + format_fixed(web_pct, 2) + "}");
  idle->start = now;
  idle->ui_s = ui;
  idle->web_s = web;
  // The first window holds what the pointer's leaving set off (a tooltip or axis pointer going):
  // the figures at rest are those of a later window.
  if ((ui_pct >= 5 || web_pct >= 5 || idle->windows.size() < 2) && idle->windows.size() < 6) return G_SOURCE_CONTINUE;
  std::string list;
  for (const auto& w : idle->windows) list += (list.empty() ? "" : ",") + w;
  g_probe.idle =
      "{\"ui\":" + format_fixed(ui_pct, 2) + ",\"web\":" + format_fixed(web_pct, 2) + ",\"windows\":[" + list + "]}";
  delete idle;
  webkit_web_view_call_async_javascript_function(
      g_probe.window->view(),
      "const rested = performance.now() - 5000;"
      "const framesAtRest = window.__korvaneProbeFrames.filter((t) => t > rested).length;"
      "return { version: await window.__korvane.invoke('plugin:app|version'), framesAtRest };",
      -1, nullptr, nullptr, "answers.js", nullptr, on_answers, nullptr);
  return G_SOURCE_REMOVE;
}

void on_pointer_out(GObject* source, GAsyncResult* result, gpointer) {
  g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
  g_object_unref(source);
  auto* idle = new IdleWindow;
  idle->start = std::chrono::steady_clock::now();
  idle->web = web_process();
  idle->ui_s = proc_figures(getpid()).cpu_s;
  idle->web_s = idle->web ? proc_figures(*idle->web).cpu_s : 0;
  g_timeout_add(5000, measure_idle, idle);
}

// After the rounds, once the page has no request or worker job open: the pointer to the screen's
// far corner, off the window, then the idle figures.
void on_settled(GObject* source, GAsyncResult* result, gpointer) {
  const std::string settled = script_outcome(source, result, "failed: ");
  if (settled != "true") {
    g_probe.idle = json_text("not measured: the page's requests and jobs did not end (" + settled + ")");
    return finish();
  }
  step("measuring the CPU at rest");
  GdkWindow* root = gdk_get_default_root_window();
  const std::string x = std::to_string(gdk_window_get_width(root) - 1),
                    y = std::to_string(gdk_window_get_height(root) - 1);
  GSubprocess* move =
      g_subprocess_new(G_SUBPROCESS_FLAGS_NONE, nullptr, "xdotool", "mousemove", x.c_str(), y.c_str(), nullptr);
  if (!move) return on_pointer_out(nullptr, nullptr, nullptr);
  g_subprocess_wait_async(move, nullptr, on_pointer_out, nullptr);
}

void measure_rest() {
  step("waiting for the page's open requests and worker jobs to end");
  webkit_web_view_call_async_javascript_function(
      g_probe.window->view(),
      "const end = Date.now() + 600000;"  // a hang guard
      "while (window.__korvaneProbeOpen() > 0 && Date.now() < end) await new Promise((r) => setTimeout(r, 100));"
      "return window.__korvaneProbeOpen() === 0 || `${window.__korvaneProbeOpen()} still open after 600 s`;",
      -1, nullptr, nullptr, "settled.js", nullptr, on_settled, nullptr);
}

// After a round: its figures, then the next round (on a reloaded page every N-th time) or the rest.
void round_done() {
  g_probe.rounds.push_back("{\"ms\":" + format_fixed(elapsed_ms(), 0) + ",\"memory\":" + memory_json() +
                           ",\"result\":" + g_probe.result + "}");
  const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_probe.rounds_start).count();
  // A failed round (its result the failure's text) ends the run; the figures at rest would only
  // measure the work it left running.
  if (g_probe.result.starts_with('"')) return finish();
  if (g_probe.rounds.size() >= g_probe.min_rounds && ran >= g_probe.rounds_for_s) return measure_rest();
  if (g_probe.rounds.size() % static_cast<std::size_t>(g_probe.reload_every) == 0) {
    g_probe.round_after_reload = true;
    webkit_web_view_reload(g_probe.window->view());
    return;
  }
  run_script();
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED && g_probe.committed_ms < 0) g_probe.committed_ms = elapsed_ms();
  if (event == WEBKIT_LOAD_FINISHED && g_probe.loaded_ms < 0) g_probe.loaded_ms = elapsed_ms();
  if (event != WEBKIT_LOAD_FINISHED || !g_probe.reloading) return;
  g_probe.reloading = false;
  // The old page's channel must fail now, with a description, instead of reaching the new page.
  auto sent = g_probe.last_page->send_channel(g_probe.last_channel, "{\"late\":true}");
  g_probe.after_reload = sent.ok() ? std::string("\"sent\"") : json_text(sent.error());
  place_and_snapshot();
}

void on_script_done(GObject* source, GAsyncResult* result, gpointer) {
  g_probe.result = script_outcome(source, result, "script failed: ");
  if (g_probe.rounds_mode) return round_done();
  if (g_probe.reload_check && g_probe.last_page) {
    g_probe.reloading = true;
    webkit_web_view_reload(g_probe.window->view());
    return;
  }
  place_and_snapshot();
}

void on_painted() {
  GtkWindow* w = g_probe.window->window();
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(w, &x, &y);
  gtk_window_get_size(w, &width, &height);
  g_probe.window_json = "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
                        ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
                        ",\"title\":" + json_text(gtk_window_get_title(w)) +
                        ",\"maximized\":" + (gtk_window_is_maximized(w) ? "true" : "false") + "}";
  if (g_probe.script.empty()) return place_and_snapshot();
  g_probe.rounds_start = std::chrono::steady_clock::now();
  run_script();
}

// A value's text or number; both let go of the value.
std::string text_of(JSCValue* v) {
  char* s = jsc_value_to_string(v);
  std::string out = s ? s : "";
  g_free(s);
  g_object_unref(v);
  return out;
}
double number_of(JSCValue* v) {
  const double d = jsc_value_to_double(v);
  g_object_unref(v);
  return d;
}

void on_probe_message(WebKitUserContentManager*, WebKitJavascriptResult* js, gpointer) {
  JSCValue* message = webkit_javascript_result_get_js_value(js);
  JSCValue* type = jsc_value_object_get_property(message, "type");
  char* t = jsc_value_to_string(type);
  const std::string kind = t ? t : "";
  g_free(t);
  g_object_unref(type);
  if (kind == "paint" && !g_probe.painted) {
    g_probe.painted = true;
    g_probe.paint_ms = elapsed_ms();
    JSCValue* startup = jsc_value_object_get_property(message, "startup");
    char* s = jsc_value_to_string(startup);
    g_probe.startup_text = s ? s : "";
    g_free(s);
    g_object_unref(startup);
    on_painted();
  } else if (kind == "paint" && g_probe.round_after_reload) {
    g_probe.round_after_reload = false;
    run_script();
  } else if (kind == "ready" && !g_probe.ready_file.empty()) {
    std::string path = g_probe.ready_file;
    if (jsc_value_object_has_property(message, "name"))
      path += "." + text_of(jsc_value_object_get_property(message, "name"));
    if (FILE* f = std::fopen(path.c_str(), "w")) std::fclose(f);
  } else if (kind == "console") {
    char* json = jsc_value_to_json(message, 0);
    if (json) g_probe.console.emplace_back(json);
    g_free(json);
  } else if (kind == "dark") {
    JSCValue* v = jsc_value_object_get_property(message, "value");
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", jsc_value_to_boolean(v), nullptr);
    g_object_unref(v);
  }
}

// The answer to one request of the page's korvaneProbeInput handler: JSON or a message, once.
// Answered later than the request's handler, its value is built in a context of the page that
// WebKit holds at that moment, never in one kept from the request.
struct InputReply {
  WebKitScriptMessageReply* reply;
  explicit InputReply(WebKitScriptMessageReply* r) : reply(webkit_script_message_reply_ref(r)) {}
  ~InputReply() { webkit_script_message_reply_unref(reply); }
  InputReply(const InputReply&) = delete;
  InputReply& operator=(const InputReply&) = delete;
  void json(std::string text) {
    with_page_context(g_probe.window->view(),
                      [r = webkit_script_message_reply_ref(reply), text = std::move(text)](JSCContext* context) {
                        if (context) {
                          JSCValue* value = jsc_value_new_from_json(context, text.c_str());
                          webkit_script_message_reply_return_value(r, value);
                          g_object_unref(value);
                        } else {
                          webkit_script_message_reply_return_error_message(r, "the page is gone");
                        }
                        webkit_script_message_reply_unref(r);
                      });
  }
  void error(const char* message) { webkit_script_message_reply_return_error_message(reply, message); }
};

// The texts of the menu items under `widget`, in order (tooltips, which have no items, give none).
void collect_labels(GtkWidget* widget, std::vector<std::string>& labels) {
  if (GTK_IS_MENU_ITEM(widget)) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) return labels.push_back("-");
    const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
    if (label) labels.emplace_back(label);
    return;
  }
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c; c = c->next) collect_labels(GTK_WIDGET(c->data), labels);
    g_list_free(children);
  }
}

// The menus open now (the web view's context menu among them): per menu its item labels.
std::string open_menus_json() {
  std::vector<std::string> menus;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) {
    GtkWidget* top = GTK_WIDGET(l->data);
    if (!gtk_widget_get_mapped(top) || gtk_window_get_window_type(GTK_WINDOW(top)) != GTK_WINDOW_POPUP) continue;
    std::vector<std::string> labels;
    collect_labels(top, labels);
    if (labels.empty()) continue;
    JsonWriter w;
    w.string_array(labels);
    menus.push_back(w.take());
  }
  g_list_free(toplevels);
  std::string json = "[";
  for (size_t i = 0; i < menus.size(); ++i) json += (i ? "," : "") + menus[i];
  return json + "]";
}

// The tooltip window showing now, in page coordinates, or null.
std::string tooltip_json() {
  std::string json = "null";
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(g_probe.window->view())), &ox, &oy);
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) {
    GtkWindow* top = GTK_WINDOW(l->data);
    if (!gtk_widget_get_mapped(GTK_WIDGET(top)) || gtk_window_get_type_hint(top) != GDK_WINDOW_TYPE_HINT_TOOLTIP)
      continue;
    int x = 0, y = 0, w = 0, h = 0;
    gtk_window_get_position(top, &x, &y);
    gtk_window_get_size(top, &w, &h);
    json = "{\"x\":" + std::to_string(x - ox) + ",\"y\":" + std::to_string(y - oy) + ",\"width\":" + std::to_string(w) +
           ",\"height\":" + std::to_string(h) + "}";
  }
  g_list_free(toplevels);
  return json;
}

// The file chooser open now, or null.
GtkWidget* open_file_dialog() {
  GtkWidget* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l && !found; l = l->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
  g_list_free(toplevels);
  return found;
}

// The file chooser open now, with its place relative to the web view, or null.
std::string file_dialog_json() {
  GtkWidget* dialog = open_file_dialog();
  if (!dialog) return "null";
  int vx = 0, vy = 0, dx = 0, dy = 0, bx = 0, by = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(g_probe.window->view())), &vx, &vy);
  GdkWindow* window = gtk_widget_get_window(dialog);
  gdk_window_get_origin(window, &dx, &dy);
  GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkAllocation a{};
  if (accept) {
    gtk_widget_get_allocation(accept, &a);
    gtk_widget_translate_coordinates(accept, dialog, a.width / 2, a.height / 2, &bx, &by);
  }
  const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
  return "{\"title\":" + json_text(title ? title : "") + ",\"x\":" + std::to_string(dx - vx) +
         ",\"y\":" + std::to_string(dy - vy) + ",\"width\":" + std::to_string(gdk_window_get_width(window)) +
         ",\"height\":" + std::to_string(gdk_window_get_height(window)) + ",\"accept\":[" +
         std::to_string(dx - vx + bx) + "," + std::to_string(dy - vy + by) + "]}";
}

struct DialogSelection {
  std::unique_ptr<InputReply> reply;
  std::string path;
  int polls_left = 3000;
};

GtkWidget* find_widget(GtkWidget* root, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type) && gtk_widget_is_visible(root)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  for (GList* c = children; c && !found; c = c->next) found = find_widget(GTK_WIDGET(c->data), type);
  g_list_free(children);
  return found;
}

// Chooses the wanted path until the chooser reports it chosen.
gboolean select_in_dialog(gpointer data) {
  auto* sel = static_cast<DialogSelection*>(data);
  GtkWidget* dialog = open_file_dialog();
  bool done = false;
  if (dialog) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    const bool folder_only = sel->path.ends_with('/');
    gchar* folder =
        folder_only ? g_strndup(sel->path.c_str(), sel->path.size() - 1) : g_path_get_dirname(sel->path.c_str());
    gchar* current =
        folder_only ? gtk_file_chooser_get_current_folder(chooser) : gtk_file_chooser_get_filename(chooser);
    done =
        current && std::string_view(current) == (folder_only ? std::string_view(folder) : std::string_view(sel->path));
    if (done && folder_only) {
      if (GtkWidget* list = find_widget(dialog, GTK_TYPE_TREE_VIEW)) gtk_widget_grab_focus(list);
    } else if (!done && folder_only) {
      gtk_file_chooser_set_current_folder(chooser, folder);
    } else if (!done && gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gchar* name = g_path_get_basename(sel->path.c_str());
      gtk_file_chooser_set_current_folder(chooser, folder);
      gtk_file_chooser_set_current_name(chooser, name);
      g_free(name);
    } else if (!done) {
      gtk_file_chooser_select_filename(chooser, sel->path.c_str());
    }
    g_free(folder);
    g_free(current);
  }
  if (done) {
    sel->reply->json("true");
  } else if (--sel->polls_left > 0) {
    return G_SOURCE_CONTINUE;
  } else {
    sel->reply->error(dialog ? "the file chooser did not take the selection" : "no file chooser is open");
  }
  delete sel;
  return G_SOURCE_REMOVE;
}

// What the desktop's clipboard offers now: its targets, and the size of a PNG image on it.
std::string clipboard_json() {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  std::vector<std::string> names;
  GdkAtom* targets = nullptr;
  gint n = 0;
  if (gtk_clipboard_wait_for_targets(clipboard, &targets, &n)) {
    for (gint i = 0; i < n; ++i) {
      gchar* name = gdk_atom_name(targets[i]);
      names.emplace_back(name);
      g_free(name);
    }
    g_free(targets);
  }
  GtkSelectionData* png = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern_static_string("image/png"));
  JsonWriter w;
  w.begin_object().key("targets").string_array(names).key("png");
  if (png)
    w.value(static_cast<std::int64_t>(gtk_selection_data_get_length(png)));
  else
    w.null();
  w.end_object();
  if (png) gtk_selection_data_free(png);
  return w.take();
}

// The whole screen, the native dialogs and menus over the window included, as a PNG file.
std::optional<std::string> save_screen(const std::string& path) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (!shot) return "no screen image";
  GError* error = nullptr;
  std::optional<std::string> failed;
  if (!gdk_pixbuf_save(shot, path.c_str(), "png", &error, nullptr)) failed = error ? error->message : "not saved";
  if (error) g_error_free(error);
  g_object_unref(shot);
  return failed;
}

struct SnapshotRequest {
  std::unique_ptr<InputReply> reply;
  std::string path;
  std::array<int, 4> rect;
};

void on_page_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SnapshotRequest> request(static_cast<SnapshotRequest*>(data));
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!surface) {
    request->reply->error(error ? error->message : "snapshot failed");
    if (error) g_error_free(error);
    return;
  }
  const std::size_t colours = count_colours(surface, request->rect);
  const bool written = cairo_surface_write_to_png(surface, request->path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  request->reply->json(written ? std::to_string(colours) : "-1");
}

// One request's xdotool command lines, run one after the other (xdotool's "type" takes every
// later argument as its text, so each "type" ends a command line).
struct XdotoolRun {
  std::unique_ptr<InputReply> reply;
  std::vector<std::vector<std::string>> steps;
  std::size_t next = 0;
};

void run_next_xdotool(XdotoolRun* run);

void on_xdotool_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* run = static_cast<XdotoolRun*>(data);
  GError* error = nullptr;
  const bool ok = g_subprocess_wait_check_finish(G_SUBPROCESS(source), result, &error);
  g_object_unref(source);
  if (!ok) {
    run->reply->error(error ? error->message : "xdotool failed");
    if (error) g_error_free(error);
    delete run;
    return;
  }
  run_next_xdotool(run);
}

void run_next_xdotool(XdotoolRun* run) {
  if (run->next == run->steps.size()) {
    run->reply->json("null");
    delete run;
    return;
  }
  std::vector<const char*> args;
  for (const auto& a : run->steps[run->next]) args.push_back(a.c_str());
  args.push_back(nullptr);
  ++run->next;
  GError* error = nullptr;
  GSubprocess* child = g_subprocess_newv(args.data(), G_SUBPROCESS_FLAGS_NONE, &error);
  if (!child) {
    run->reply->error(error ? error->message : "cannot run xdotool");
    if (error) g_error_free(error);
    delete run;
    return;
  }
  g_subprocess_wait_check_async(child, nullptr, on_xdotool_done, run);
}

// The input actions as xdotool command lines, in screen coordinates.
void run_xdotool(std::unique_ptr<InputReply> reply, JSCValue* actions) {
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(g_probe.window->view())), &ox, &oy);
  auto* run = new XdotoolRun{std::move(reply), {{"xdotool"}}};
  const int n = static_cast<int>(number_of(jsc_value_object_get_property(actions, "length")));
  for (int i = 0; i < n; ++i) {
    JSCValue* a = jsc_value_object_get_property_at_index(actions, static_cast<guint>(i));
    auto arg = [a](guint k) { return jsc_value_object_get_property_at_index(a, k); };
    const int count = static_cast<int>(number_of(jsc_value_object_get_property(a, "length")));
    const std::string kind = text_of(arg(0));
    auto& argv = run->steps.back();
    if (kind == "move") {
      const int x = ox + static_cast<int>(number_of(arg(1)));
      const int y = oy + static_cast<int>(number_of(arg(2)));
      argv.insert(argv.end(), {"mousemove", std::to_string(x), std::to_string(y)});
    } else if (kind == "down" || kind == "up" || kind == "click") {
      argv.insert(argv.end(), {kind == "down" ? "mousedown" : kind == "up" ? "mouseup" : "click", text_of(arg(1))});
    } else if (kind == "type") {
      argv.emplace_back("type");
      if (count > 2) argv.insert(argv.end(), {"--delay", std::to_string(static_cast<int>(number_of(arg(2))))});
      argv.push_back(text_of(arg(1)));
      run->steps.push_back({"xdotool"});
    } else if (kind == "key" || kind == "keydown" || kind == "keyup" || kind == "wait") {
      argv.insert(argv.end(), {kind == "wait" ? "sleep" : kind, text_of(arg(1))});
    }
    g_object_unref(a);
  }
  if (run->steps.back().size() == 1) run->steps.pop_back();
  run_next_xdotool(run);
}

struct ContextWatch {
  std::unique_ptr<InputReply> reply;
  GWeakRef context;
  int polls_left;
};

gboolean poll_context(gpointer data) {
  auto* watch = static_cast<ContextWatch*>(data);
  // Alive means held elsewhere: this reference is never the last one.
  if (GObject* alive = static_cast<GObject*>(g_weak_ref_get(&watch->context))) {
    g_object_unref(alive);
    if (--watch->polls_left > 0) return G_SOURCE_CONTINUE;
    watch->reply->error("the script context of the request is still alive after 300 s");
  } else {
    watch->reply->json("true");
  }
  g_weak_ref_clear(&watch->context);
  delete watch;
  return G_SOURCE_REMOVE;
}

// The page's korvaneProbeInput requests: an array of input actions (run through xdotool), or
// {snapshot: PATH, rect?: [x, y, w, h]} (a snapshot of the window; its number of colours, of the
// page rectangle `rect` when given), or one of the other requests listed at the top.
gboolean on_input_message(WebKitUserContentManager*, JSCValue* request, WebKitScriptMessageReply* r, gpointer) {
  auto reply = std::make_unique<InputReply>(r);
  if (jsc_value_is_array(request)) {
    run_xdotool(std::move(reply), request);
    return TRUE;
  }
  auto has = [request](const char* key) { return jsc_value_object_has_property(request, key); };
  auto member = [request](const char* key) { return jsc_value_object_get_property(request, key); };
  if (has("bulkFiles")) {
    reply->json(bulk_files_json());
  } else if (has("contextGone")) {
    auto* watch = new ContextWatch{std::move(reply), {}, 3000};
    g_weak_ref_init(&watch->context, jsc_value_get_context(request));
    g_timeout_add(100, poll_context, watch);
  } else if (has("fileDialog")) {
    reply->json(file_dialog_json());
  } else if (has("fileDialogSelect")) {
    g_timeout_add(100, select_in_dialog, new DialogSelection{std::move(reply), text_of(member("fileDialogSelect"))});
  } else if (has("fileSize")) {
    struct stat st;
    const std::string path = text_of(member("fileSize"));
    reply->json(std::to_string(::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1LL));
  } else if (has("menus")) {
    reply->json(open_menus_json());
  } else if (has("tooltip")) {
    reply->json(tooltip_json());
  } else if (has("clipboard")) {
    reply->json(clipboard_json());
  } else if (has("resize")) {
    // As a user's drag of the window's edge would.
    JSCValue* size = member("resize");
    const int w = static_cast<int>(number_of(jsc_value_object_get_property_at_index(size, 0)));
    const int h = static_cast<int>(number_of(jsc_value_object_get_property_at_index(size, 1)));
    g_object_unref(size);
    gtk_window_resize(g_probe.window->window(), w, h);
    reply->json("null");
  } else if (has("screen")) {
    if (auto failed = save_screen(text_of(member("screen"))))
      reply->error(failed->c_str());
    else
      reply->json("null");
  } else if (has("snapshot")) {
    std::array<int, 4> rect{0, 0, 1 << 30, 1 << 30};
    if (has("rect")) {
      JSCValue* given = member("rect");
      for (guint i = 0; i < 4 && jsc_value_is_array(given); ++i)
        rect[i] = static_cast<int>(number_of(jsc_value_object_get_property_at_index(given, i)));
      g_object_unref(given);
    }
    auto* snapshot = new SnapshotRequest{std::move(reply), text_of(member("snapshot")), rect};
    webkit_web_view_get_snapshot(g_probe.window->view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 nullptr, on_page_snapshot, snapshot);
  } else {
    reply->error("unknown probe input request");
  }
  return TRUE;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  // A script dialog the window leaves to the web view: recorded and answered.
  g_probe.dialog_messages.push_back("{\"webView\":" + json_text(webkit_script_dialog_get_message(dialog)) + "}");
  return TRUE;
}

// The window's message boxes (the page's alerts among them): recorded as {title, text,
// secondary} and answered, so that the probe runs unattended.
gboolean answer_message_boxes(gpointer) {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) {
    if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_mapped(GTK_WIDGET(l->data))) continue;
    gchar* text = nullptr;
    gchar* secondary = nullptr;
    g_object_get(l->data, "text", &text, "secondary-text", &secondary, nullptr);
    const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
    g_probe.dialog_messages.push_back(
        "{\"title\":" + (title ? json_text(title) : std::string("null")) + ",\"text\":" + json_text(text ? text : "") +
        ",\"secondary\":" + (secondary ? json_text(secondary) : std::string("null")) + "}");
    g_free(text);
    g_free(secondary);
    gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_OK);
  }
  g_list_free(toplevels);
  return G_SOURCE_CONTINUE;
}

// Posts {type: "paint", startup} after the frame that first shows the page shell, with the
// startup file the page was given; a startup file opens at once, so its chart is waited for.
constexpr const char* kPaintScript = R"JS(
(() => {
  const until = (test) => new Promise((resolve) => {
    const step = () => (test() ? resolve() : requestAnimationFrame(step));
    requestAnimationFrame(step);
  });
  const startupFile = () => window.webkit.messageHandlers.korvane
    .postMessage({ cmd: 'get_startup_file_path', args: '{}' })
    .then((r) => (typeof r === 'string' ? JSON.parse(r) : r), () => null);
  (async () => {
    await until(() => document.querySelector('.app'));
    const startup = await startupFile();
    if (startup) await until(() => document.querySelector('.chart-view canvas'));
    requestAnimationFrame(() => requestAnimationFrame(() =>
      window.webkit.messageHandlers.korvaneProbe.postMessage({ type: 'paint', startup: startup ?? '' })));
  })();
})();
)JS";

// Before the page's scripts: its console errors and warnings, uncaught exceptions, unhandled
// rejections and failed resource loads go to the probe as {type: "console", level, text}; and
// the times of its animation frames are kept.
constexpr const char* kConsoleScript = R"JS(
(() => {
  // The times of the page's animation frames (the latest thousand), for the figures at rest.
  const frames = (window.__korvaneProbeFrames = []);
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => raf((t) => {
    if (frames.push(performance.now()) > 1000) frames.splice(0, 500);
    callback(t);
  });
  const send = (level, text) => {
    try { window.webkit.messageHandlers.korvaneProbe.postMessage({ type: 'console', level, text: String(text) }); } catch {}
  };
  const show = (a) => (a instanceof Error ? `${a.name}: ${a.message}` : typeof a === 'object' ? (() => {
    try { return JSON.stringify(a); } catch { return String(a); } })() : String(a));
  for (const level of ['error', 'warn']) {
    const original = console[level].bind(console);
    console[level] = (...args) => { send(level, args.map(show).join(' ')); original(...args); };
  }
  addEventListener('error', (e) => {
    // The browser reports a resize notification left for the next frame (a box whose size
    // followed another's in the same frame) as an error without a script: not a fault.
    if (e instanceof ErrorEvent && !e.error && /^ResizeObserver loop/.test(e.message)) return;
    if (e instanceof ErrorEvent) send('exception', `${e.message} (${e.filename}:${e.lineno})`);
    else send('resource', `failed to load ${e.target?.src ?? e.target?.href ?? e.target?.tagName}`);
  }, true);
  addEventListener('unhandledrejection', (e) => send('rejection', show(e.reason)));
  // The page's open requests to the bridge, and the jobs it has given its workers (each message
  // {id, job} is answered by one {id}) and not yet had back: the probe rests only once none is.
  let requests = 0;
  const jobs = new Map();
  const bridge = window.webkit.messageHandlers.korvane;
  const post = bridge.postMessage.bind(bridge);
  bridge.postMessage = (message) => {
    const reply = post(message);
    requests++;
    const done = () => { requests--; };
    reply.then(done, done);
    return reply;
  };
  const PageWorker = window.Worker;
  window.Worker = class extends PageWorker {
    constructor(...args) {
      super(...args);
      jobs.set(this, new Set());
      this.addEventListener('message', (e) => jobs.get(this).delete(e.data?.id));
      this.addEventListener('error', () => jobs.get(this).clear());
    }
    postMessage(message, ...rest) {
      if (typeof message?.id === 'number' && 'job' in message) jobs.get(this).add(message.id);
      return super.postMessage(message, ...rest);
    }
    terminate() {
      jobs.get(this).clear();
      return super.terminate();
    }
  };
  window.__korvaneProbeOpen = () => requests + [...jobs.values()].reduce((n, open) => n + open.size, 0);
})();
)JS";

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  gchar* uris[] = {g_probe.drag_uri.data(), nullptr};
  gtk_selection_data_set_uris(data, uris);
}

// A window like a file manager's, holding one file to drag.
void open_drag_source() {
  GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(source), "Drag source");
  gtk_window_move(GTK_WINDOW(source), 850, 20);
  gtk_window_set_default_size(GTK_WINDOW(source), 120, 120);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("file"));
  gtk_container_add(GTK_CONTAINER(source), box);
  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), nullptr);
  gtk_widget_show_all(source);
}

void on_window(ShellWindow& window) {
  g_probe.window_ms = elapsed_ms();
  if (!g_probe.drag_uri.empty()) open_drag_source();
  g_probe.window = &window;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(window.view());
  g_signal_connect(content, "script-message-received::korvaneProbe", G_CALLBACK(on_probe_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "korvaneProbe");
  g_signal_connect(content, "script-message-with-reply-received::korvaneProbeInput", G_CALLBACK(on_input_message),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "korvaneProbeInput", nullptr);
  WebKitUserScript* script = webkit_user_script_new(kPaintScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  script = webkit_user_script_new(kConsoleScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(window.view(), "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(window.view(), "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  g_timeout_add(100, answer_message_boxes, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> shell_args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--script") {
      auto bytes = read_whole_file(next(), 16 << 20);
      if (!bytes.ok()) {
        std::fprintf(stderr, "korvane-probe: %s\n", bytes.error().c_str());
        return 2;
      }
      g_probe.script.assign(bytes->begin(), bytes->end());
    } else if (a == "--place") {
      if (std::sscanf(next().c_str(), "%d,%d,%d,%d", &g_probe.px, &g_probe.py, &g_probe.pw, &g_probe.ph) != 4) return 2;
      g_probe.place = true;
    } else if (a == "--snapshot") {
      g_probe.snapshot_path = next();
    } else if (a == "--ready-file") {
      g_probe.ready_file = next();
    } else if (a == "--drag-source") {
      g_probe.drag_uri = next();
    } else if (a == "--reload-check") {
      g_probe.reload_check = true;
    } else if (a == "--rounds") {
      g_probe.rounds_mode = true;
      g_probe.min_rounds = static_cast<std::size_t>(std::max(1, std::atoi(next().c_str())));
    } else if (a == "--rounds-for") {
      g_probe.rounds_mode = true;
      g_probe.rounds_for_s = std::atof(next().c_str());
    } else if (a == "--reload-every") {
      g_probe.reload_every = std::max(1, std::atoi(next().c_str()));
    } else if (a == "--") {
      for (++i; i < argc; ++i) shell_args.push_back(argv[i]);
    } else {
      std::fprintf(stderr, "korvane-probe: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  ShellHooks hooks{wrap, on_window};
  step("waiting for the page's first paint");
  const int code = run(static_cast<int>(shell_args.size()), shell_args.data(), hooks);
  std::string dialogs = "[";
  for (size_t i = 0; i < g_probe.dialog_messages.size(); ++i) dialogs += (i ? "," : "") + g_probe.dialog_messages[i];
  dialogs += "]";
  std::string console = "[";
  for (size_t i = 0; i < g_probe.console.size(); ++i) console += (i ? "," : "") + g_probe.console[i];
  console += "]";
  // Numbers by format_fixed: GTK has set the C library's number format from the user's locale.
  std::string rounds = "[";
  for (size_t i = 0; i < g_probe.rounds.size(); ++i) rounds += (i ? "," : "") + g_probe.rounds[i];
  rounds += "]";
  const auto ms = [](double v) { return format_fixed(v, 1); };
  const std::string stages =
      "{\"shellMs\":" + ms(g_probe.shell_ms) + ",\"windowMs\":" + ms(g_probe.window_ms) +
      ",\"committedMs\":" + ms(g_probe.committed_ms) + ",\"loadedMs\":" + ms(g_probe.loaded_ms) + ",\"startedAtMs\":" +
      format_fixed(std::chrono::duration<double, std::milli>(g_start_epoch.time_since_epoch()).count(), 3) + "}";
  std::printf(
      "{\"paintMs\":%s,\"stages\":%s,\"window\":%s,\"startupText\":%s,\"result\":%s,\"afterReload\":%s,\"snapshot\":%s,"
      "\"scriptDialogs\":%s,\"console\":%s,\"rounds\":%s,\"idle\":%s,\"answers\":%s,\"bulkFiles\":%s}\n",
      format_fixed(g_probe.paint_ms, 1).c_str(), stages.c_str(), g_probe.window_json.c_str(),
      json_text(g_probe.startup_text).c_str(), g_probe.result.c_str(), g_probe.after_reload.c_str(),
      g_probe.snapshot.c_str(), dialogs.c_str(), console.c_str(), rounds.c_str(), g_probe.idle.c_str(),
      g_probe.answers.c_str(), g_probe.bulk_files.c_str());
  std::fflush(stdout);  // before a sanitizer's report at exit, which ends the process without flushing
  return code;
}
