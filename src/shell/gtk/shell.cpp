#include "shell/gtk/shell.h"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "commands/dispatcher.h"
#include "commands/startup_file.h"
#include "commands/worker_pool.h"
#include "core/os_error.h"
#include "core/save_rollback.h"
#include "shell/embedded_assets.h"
#include "shell/gtk/asset_scheme.h"
#include "shell/gtk/bulk_reply.h"
#include "shell/gtk/load_filter.h"
#include "shell/gtk/shell_window.h"
#include "shell/gtk/system_theme.h"
#include "shell/page_painting.h"

namespace korvane::shell {
namespace {

constexpr std::size_t kConfigStack = 8u << 20;  // 8 MiB

[[noreturn]] void stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(kStartupFailureExit);
}

struct ConfigJob {
  std::optional<Result<AppConfig>> result;
};

void* build_config(void* data) {
  auto* job = static_cast<ConfigJob*>(data);
  auto assets = std::make_shared<AssetTable>(embedded_asset_entries(), embedded_script_digests());
  job->result.emplace(build_app_config(KORVANE_VERSION, std::move(assets)));
  return nullptr;
}

// Builds the configuration on its own thread with an 8 MiB stack, while the caller goes on with
// what does not need it; finish() waits for it.
class ConfigBuild {
 public:
  ConfigBuild() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kConfigStack);
    const int err = pthread_create(&thread_, &attr, build_config, &job_);
    pthread_attr_destroy(&attr);
    if (err != 0) stop("unable to create thread with 8MiB stack: " + os_error_text(err));
    pthread_setname_np(thread_, "config");
  }
  ConfigBuild(const ConfigBuild&) = delete;
  ConfigBuild& operator=(const ConfigBuild&) = delete;

  AppConfig finish() {
    pthread_join(thread_, nullptr);
    if (!job_.result || !job_.result->ok())
      stop("failed to create the generated configuration: " + (job_.result ? job_.result->error() : std::string("?")));
    return std::move(*job_.result).value();
  }

 private:
  ConfigJob job_;
  pthread_t thread_{};
};

std::string app_folder(const char* base, const AppConfig& config) {
  return std::string(base) + "/" + config.identifier;
}

gboolean on_terminate(gpointer window) {
  static_cast<ShellWindow*>(window)->close();
  return G_SOURCE_CONTINUE;
}

Result<void> run_application(ConfigBuild& build, int argc, char** argv,
                             std::shared_ptr<commands::StartupFileState> startup, const ShellHooks& hooks) {
  // GTK starts while the configuration is built; a failed configuration is told first.
  const bool display_open = gtk_init_check(&argc, &argv);
  const AppConfig config = build.finish();
  if (!display_open) {
    const char* display = std::getenv("DISPLAY");
    return fail(std::string("cannot open display ") + (display && *display ? display : "(DISPLAY is not set)"));
  }

  // A persistent profile in the application's per-user folders, so local storage survives restarts.
  const std::string data_dir = app_folder(g_get_user_data_dir(), config);
  const std::string cache_dir = app_folder(g_get_user_cache_dir(), config);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", (data_dir + "/webview").c_str(), "base-cache-directory",
                                      (cache_dir + "/webview").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (!context) return fail("cannot create the web view's context");
  use_page_extension(context, config.asset_scheme);
  register_asset_scheme(context, config.asset_scheme, config.assets, config.content_security_policy());

  commands::Dispatcher dispatcher(std::move(startup), commands::WorkerPool::shared());
  CommandHandler handler = [&dispatcher](commands::Request& request) { return dispatcher.handle_invoke(request); };
  if (hooks.wrap_handler) handler = hooks.wrap_handler(std::move(handler));

  {
    ShellWindow window(config, context, data_dir + "/" + std::string(kWindowStateFile), std::move(handler));
    filter_page_loads(window.view(), config.asset_scheme, cache_dir + "/load-filters");
    follow_system_colour_scheme();  // once the page is loading: the answer comes later anyway
    const guint term = g_unix_signal_add(SIGTERM, on_terminate, &window);
    const guint intr = g_unix_signal_add(SIGINT, on_terminate, &window);
    if (hooks.on_window) hooks.on_window(window);
    gtk_main();
    g_source_remove(term);
    g_source_remove(intr);
  }
  g_object_unref(context);
  return {};
}

}  // namespace

int run(int argc, char** argv, const ShellHooks& hooks) {
  choose_page_painting();  // before any thread, and before the web process inherits the environment
  // What a save that ended early kept goes back before any command is served.
  recover_interrupted_saves();
  // The setup step: the startup file, from the process arguments, before any command is served.
  const std::vector<std::string> args(argv, argv + argc);
  auto startup = std::make_shared<commands::StartupFileState>(commands::find_startup_file(args));

  ConfigBuild config;  // started here, finished once GTK is up
  auto ran = run_application(config, argc, argv, std::move(startup), hooks);
  if (!ran.ok()) stop("failed to run the application: " + ran.error());
  return 0;
}

}  // namespace korvane::shell
