/*
 * Answers the web view's requests for the page scheme from the asset table. Registration hands
 * WebKit a heap-allocated `Served` holding the table and the policy, and WebKit passes it back to
 * `on_request` for each request. The handler resolves the path, wraps the decompressed bytes in a
 * stream without copying them, and finishes with either a response or an error.
 */
#include "shell/gtk/asset_scheme.h"

#include <libsoup/soup.h>

namespace korvane::shell {
namespace {

void free_bytes(gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }

struct Served {
  std::shared_ptr<const AssetTable> assets;
  std::string policy;
};

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& served = *static_cast<const Served*>(data);
  const auto& assets = served.assets;
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A missing path is looked up as "/". Since the lookup ends at "index.html", an unknown path
  // normally yields that page, not the error below.
  auto asset = assets->resolve(path ? path : "/");
  if (!asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no embedded page file for %s", path ? path : "/");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The stream may be read after this handler returns, so the bytes move to the heap and belong to
  // the GBytes, whose last release calls `free_bytes`.
  auto* bytes = new std::vector<std::uint8_t>(std::move(asset->bytes));
  GBytes* body = g_bytes_new_with_free_func(bytes->data(), bytes->size(), free_bytes, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  // The stream holds its own reference; the size was read from `body` just above, before this
  // release.
  g_bytes_unref(body);
  // The content type is a view with no promised terminator, and the C calls need one.
  const std::string type(asset->content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // The same type as a header too, so that the page's fetch sees it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", served.policy.c_str());
  // The response takes ownership of the headers, so they are not released here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Runs when WebKit lets go of the registration, dropping this share of the table.
void free_served(gpointer data) { delete static_cast<Served*>(data); }

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const std::string& scheme,
                           std::shared_ptr<const AssetTable> assets, std::string content_security_policy) {
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request,
                                         new Served{std::move(assets), std::move(content_security_policy)},
                                         free_served);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace korvane::shell
