#include "shell/gtk/asset_scheme.h"

#include <libsoup/soup.h>

namespace korvane::shell {
namespace {

struct Served {
  std::shared_ptr<const AssetTable> assets;
  std::shared_ptr<BulkReplies> bulk;
};

template <typename Bytes>
void free_owned(gpointer data) {
  delete static_cast<Bytes*>(data);
}

void fail_request(WebKitURISchemeRequest* request, const char* what, const char* path) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s %s", what, path);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Answers with the bytes that `owned` holds (a container with data() and size()), taking it.
template <typename Bytes>
void respond(WebKitURISchemeRequest* request, Bytes* owned, const std::string& type) {
  GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(), free_owned<Bytes>, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  g_bytes_unref(body);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // The same type as a header too, so that the page's fetch sees it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& served = *static_cast<Served*>(data);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string path = raw_path ? raw_path : "/";
  if (BulkReplies::is_bulk_path(path)) {
    auto body = served.bulk->take(path);
    if (!body) return fail_request(request, "no reply body at", path.c_str());
    return respond(request, new std::string(std::move(*body)), "application/json");
  }
  auto asset = served.assets->resolve(path);
  if (!asset) return fail_request(request, "no embedded page file for", path.c_str());
  respond(request, new std::vector<std::uint8_t>(std::move(asset->bytes)), std::string(asset->content_type));
}

void free_served(gpointer data) { delete static_cast<Served*>(data); }

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const std::string& scheme,
                           std::shared_ptr<const AssetTable> assets, std::shared_ptr<BulkReplies> bulk) {
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request,
                                         new Served{std::move(assets), std::move(bulk)}, free_served);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace korvane::shell
