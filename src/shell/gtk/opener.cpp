/*
 * Checks the URL, then starts the desktop's handler asynchronously, keeping the callback on the
 * heap until on_launched runs and deletes it. A refused URL is reported before open_url returns, a
 * launch result only later.
 */
#include "shell/gtk/opener.h"

#include <gio/gio.h>

#include "shell/page_painting.h"
#include "shell/permissions.h"

namespace korvane::shell {
namespace {

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  auto* done = static_cast<std::function<void(Result<void>)>*>(data);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    (*done)({});
  } else {
    (*done)(fail(std::string("cannot open the URL: ") + (error ? error->message : "unknown error")));
    if (error) g_error_free(error);
  }
  delete done;
}

}  // namespace

void open_url(const std::string& url, std::function<void(Result<void>)> done) {
  if (auto allowed = check_opener_url(url); !allowed.ok()) {
    done(std::move(allowed));
    return;
  }
  GAppLaunchContext* context = g_app_launch_context_new();
  // A launched program inherits this process's environment; when page_painting_chosen_here()
  // holds, the variable is kept out of it.
  if (page_painting_chosen_here()) g_app_launch_context_unsetenv(context, kCpuPaintingVariable);
  g_app_info_launch_default_for_uri_async(url.c_str(), context, nullptr, on_launched,
                                          new std::function<void(Result<void>)>(std::move(done)));
  g_object_unref(context);
}

}  // namespace korvane::shell
