/*
 * Builds a JSON rule list for WebKit's content blocker, compiles it asynchronously into the store
 * and attaches the result to the view's content manager. If compiling fails, a line on stderr is
 * the only sign and no filter is added.
 */
#include "shell/gtk/load_filter.h"

#include <cstdio>

namespace korvane::shell {
namespace {

void on_saved(GObject* store, GAsyncResult* result, gpointer data) {
  auto* manager = static_cast<WebKitUserContentManager*>(data);
  GError* error = nullptr;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  if (filter) {
    webkit_user_content_manager_add_filter(manager, filter);
    webkit_user_content_filter_unref(filter);
  } else {
    std::fprintf(stderr, "the page's load filter could not be made: %s\n", error ? error->message : "?");
    if (error) g_error_free(error);
  }
  // Releases the reference filter_page_loads took on the manager, and the store it created.
  g_object_unref(manager);
  g_object_unref(store);
}

}  // namespace

void filter_page_loads(WebKitWebView* view, const std::string& page_scheme, const std::string& store_folder) {
  // Every URL is blocked but those the later rules let through.
  std::string rules = R"([{"trigger":{"url-filter":".*"},"action":{"type":"block"}})";
  // Order matters: ignore-previous-rules lifts only the rules before it. For data the pattern is
  // "^data:"; the page's scheme goes in unescaped, so it must hold no character special to JSON or
  // regular expressions.
  for (const std::string& scheme : {page_scheme, std::string("data"), std::string("blob")})
    rules += R"(,{"trigger":{"url-filter":"^)" + scheme + R"(:"},"action":{"type":"ignore-previous-rules"}})";
  rules += "]";
  GBytes* source = g_bytes_new(rules.data(), rules.size());
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(store_folder.c_str());
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_filter_store_save(store, "page-loads", source, nullptr, on_saved, g_object_ref(manager));
  g_bytes_unref(source);
}

}  // namespace korvane::shell
