// korvane-probe: the real shell (window, web view, embedded page, bridge, dispatcher) driven
// from inside, for the smoke test and the start-up and bridge benchmarks.
//
//   korvane-probe [--script FILE.js] [--place X,Y,W,H] [--snapshot OUT.png] [--reload-check]
//                 [--drag-source URI] [--ready-file PATH] [-- KORVANE-ARGS...]
//
// Once the page shows its content (first paint), it runs FILE.js in the page as the body of an
// async function, then optionally checks that a channel of the old page fails after a reload,
// moves and resizes the window, writes a snapshot of the window, and closes the window as a user
// would. --drag-source opens a second window at (850, 20), 120 × 120, from which a drag with
// the mouse carries URI as "text/uri-list" (the smoke test drives the mouse with xdotool).
// The page script may post {type: "ready"} to the korvaneProbe handler: the probe then creates
// the --ready-file, for a test that waits to act on the window. It prints one JSON line: {"paintMs", "window", "startupText", "result", "afterReload",
// "snapshot"}. Besides the program's commands, the page can call:
//   probe_progress {progress: channel, count}  sends `count` messages from a worker thread, then
//                                              replies {"sent": count} from that thread
//   bench_numbers                              replies an array of 1,000,000 numbers
//   and post {type: "dark", value} to the korvaneProbe handler to change GTK's dark preference.
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "commands/dispatcher.h"
#include "core/json_args.h"
#include "core/json_writer.h"
#include "core/file_io.h"
#include "shell/gtk/shell.h"
#include "shell/gtk/shell_window.h"

using namespace korvane;
using namespace korvane::shell;

namespace {

const auto g_start = std::chrono::steady_clock::now();

struct Probe {
  std::string script;
  bool reload_check = false;
  bool place = false;
  int px = 0, py = 0, pw = 0, ph = 0;
  std::string snapshot_path;

  ShellWindow* window = nullptr;
  bool painted = false;
  double paint_ms = -1;
  std::string startup_text;
  std::string window_json = "null";
  std::string result = "null";
  std::string after_reload = "null";
  std::string snapshot = "null";
  std::string dialogs = "[]";
  std::vector<std::string> dialog_messages;

  std::string drag_uri;
  std::string ready_file;
  std::shared_ptr<commands::CallingPage> last_page;
  std::uint32_t last_channel = 0;
  bool reloading = false;
  int snapshot_attempts = 0;
};

Probe g_probe;

double elapsed_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_start).count();
}

std::string json_text(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

const std::string& numbers_json() {
  static const std::string json = [] {
    std::vector<double> v(1'000'000);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i) * 0.001 + 1.0 / 3.0;
    JsonWriter w(v.size() * 20);
    w.number_array(v);
    return w.take();
  }();
  return json;
}

CommandHandler wrap(CommandHandler inner) {
  return [inner = std::move(inner)](commands::Request& request) {
    if (request.command == "bench_numbers") {
      request.responder->resolve(numbers_json());
      return true;
    }
    if (request.command == "probe_progress") {
      Args args(request.command, request.body);
      auto channel = args.channel("progress");
      auto count = args.count32("count");
      if (!channel.ok() || !count.ok()) {
        request.responder->reject(!channel.ok() ? channel.error() : count.error());
        return true;
      }
      g_probe.last_page = request.page;
      g_probe.last_channel = *channel;
      std::shared_ptr<commands::Responder> responder = std::move(request.responder);
      std::thread([page = request.page, id = *channel, n = *count, responder] {
        for (std::uint32_t i = 0; i < n; ++i) {
          auto sent = page->send_channel(id, "{\"i\":" + std::to_string(i) + "}");
          if (!sent.ok()) return responder->reject(sent.error());
        }
        responder->resolve("{\"sent\":" + std::to_string(n) + "}");
      }).detach();
      return true;
    }
    return inner(request);
  };
}

void finish() { g_probe.window->close(); }

gboolean after_placing(gpointer);

void on_snapshot(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!surface) {
    g_probe.snapshot = json_text(std::string("snapshot failed: ") + (error ? error->message : "?"));
    if (error) g_error_free(error);
    return finish();
  }
  // Count the distinct colours: a blank view has one.
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<std::uint32_t> seen;
  for (int y = 0; y < h && seen.size() < 64; y += 2)
    for (int x = 0; x < w && seen.size() < 64; x += 2) {
      std::uint32_t px;
      std::memcpy(&px, data + y * stride + x * 4, 4);
      if (std::find(seen.begin(), seen.end(), px) == seen.end()) seen.push_back(px);
    }
  // A page that has just (re)loaded may not have drawn yet: look again for a few seconds.
  if (seen.size() <= 2 && ++g_probe.snapshot_attempts < 25) {
    cairo_surface_destroy(surface);
    g_timeout_add(200, after_placing, nullptr);
    return;
  }
  const cairo_status_t written = cairo_surface_write_to_png(surface, g_probe.snapshot_path.c_str());
  cairo_surface_destroy(surface);
  g_probe.snapshot = "{\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) +
                     ",\"colours\":" + std::to_string(seen.size()) +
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

void place_and_snapshot() {
  if (g_probe.place) {
    gtk_window_move(g_probe.window->window(), g_probe.px, g_probe.py);
    gtk_window_resize(g_probe.window->window(), g_probe.pw, g_probe.ph);
  }
  g_timeout_add(g_probe.place ? 700 : 100, after_placing, nullptr);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || !g_probe.reloading) return;
  g_probe.reloading = false;
  // The old page's channel must fail now, with a description, instead of reaching the new page.
  auto sent = g_probe.last_page->send_channel(g_probe.last_channel, "{\"late\":true}");
  g_probe.after_reload = sent.ok() ? std::string("\"sent\"") : json_text(sent.error());
  place_and_snapshot();
}

void on_script_done(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) {
    char* json = jsc_value_to_json(value, 0);
    g_probe.result = json ? json : "null";
    g_free(json);
    g_object_unref(value);
  } else {
    g_probe.result = json_text(std::string("script failed: ") + (error ? error->message : "?"));
    if (error) g_error_free(error);
  }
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
                        ",\"title\":" + json_text(gtk_window_get_title(w)) + ",\"maximized\":" +
                        (gtk_window_is_maximized(w) ? "true" : "false") + "}";
  if (g_probe.script.empty()) return place_and_snapshot();
  webkit_web_view_call_async_javascript_function(g_probe.window->view(), g_probe.script.c_str(), -1, nullptr,
                                                 nullptr, "probe.js", nullptr, on_script_done, nullptr);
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
  } else if (kind == "ready" && !g_probe.ready_file.empty()) {
    if (FILE* f = std::fopen(g_probe.ready_file.c_str(), "w")) std::fclose(f);
  } else if (kind == "dark") {
    JSCValue* v = jsc_value_object_get_property(message, "value");
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", jsc_value_to_boolean(v), nullptr);
    g_object_unref(v);
  }
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  // The modal message box: recorded and answered, so that the probe runs unattended.
  g_probe.dialog_messages.push_back(webkit_script_dialog_get_message(dialog));
  return TRUE;
}

// Posts {type: "paint", startup} after the frame that first shows the page shell, with the
// startup file the page was given; a startup file opens at once, so its chart is waited for.
constexpr const char* kPaintScript = R"JS(
(() => {
  const until = (test, ms) => new Promise((resolve) => {
    const end = performance.now() + ms;
    const step = () => (test() || performance.now() > end ? resolve() : requestAnimationFrame(step));
    requestAnimationFrame(step);
  });
  const startupFile = () => window.webkit.messageHandlers.korvane
    .postMessage({ cmd: 'get_startup_file_path', args: '{}' })
    .then((r) => (typeof r === 'string' ? JSON.parse(r) : r), () => null);
  (async () => {
    await until(() => document.querySelector('.app'), 60000);
    const startup = await startupFile();
    if (startup) await until(() => document.querySelector('.chart-view canvas'), 5000);
    requestAnimationFrame(() => requestAnimationFrame(() =>
      window.webkit.messageHandlers.korvaneProbe.postMessage({ type: 'paint', startup: startup ?? '' })));
  })();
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
  if (!g_probe.drag_uri.empty()) open_drag_source();
  g_probe.window = &window;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(window.view());
  g_signal_connect(content, "script-message-received::korvaneProbe", G_CALLBACK(on_probe_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "korvaneProbe");
  WebKitUserScript* script = webkit_user_script_new(kPaintScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(window.view(), "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(window.view(), "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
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
      if (std::sscanf(next().c_str(), "%d,%d,%d,%d", &g_probe.px, &g_probe.py, &g_probe.pw, &g_probe.ph) != 4)
        return 2;
      g_probe.place = true;
    } else if (a == "--snapshot") {
      g_probe.snapshot_path = next();
    } else if (a == "--ready-file") {
      g_probe.ready_file = next();
    } else if (a == "--drag-source") {
      g_probe.drag_uri = next();
    } else if (a == "--reload-check") {
      g_probe.reload_check = true;
    } else if (a == "--") {
      for (++i; i < argc; ++i) shell_args.push_back(argv[i]);
    } else {
      std::fprintf(stderr, "korvane-probe: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  ShellHooks hooks{wrap, on_window};
  const int code = run(static_cast<int>(shell_args.size()), shell_args.data(), hooks);
  std::string dialogs = "[";
  for (size_t i = 0; i < g_probe.dialog_messages.size(); ++i) dialogs += (i ? "," : "") + json_text(g_probe.dialog_messages[i]);
  dialogs += "]";
  std::printf("{\"paintMs\":%.1f,\"window\":%s,\"startupText\":%s,\"result\":%s,\"afterReload\":%s,\"snapshot\":%s,"
              "\"scriptDialogs\":%s}\n",
              g_probe.paint_ms, g_probe.window_json.c_str(), json_text(g_probe.startup_text).c_str(),
              g_probe.result.c_str(), g_probe.after_reload.c_str(), g_probe.snapshot.c_str(), dialogs.c_str());
  return code;
}
