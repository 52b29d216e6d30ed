/*
 * Moves the work to the heap, where the main context runs it once and then frees it through the
 * destroy notification, not in run_once.
 */
#include "shell/gtk/main_thread.h"

#include <glib.h>

namespace korvane::shell {
namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main(std::function<void()> work) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(work)),
                             destroy);
}

}  // namespace korvane::shell
