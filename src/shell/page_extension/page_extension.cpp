#include "shell/page_extension/page_extension.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

namespace korvane::shell {
namespace {

// The memory file's size and content cannot change while it is read.
constexpr int kSealed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

// The page's main frame. Deprecated for pages whose frames live in several processes; the
// embedded page is one frame.
WebKitFrame* main_frame(WebKitWebPage* page) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return webkit_web_page_get_main_frame(page);
#pragma GCC diagnostic pop
}

// The bytes of `fd` from its start into `data`; whether all `size` came.
bool read_all(int fd, guint8* data, std::size_t size) {
  for (std::size_t at = 0; at < size;) {
    const ssize_t n = pread(fd, data + at, size - at, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

// The text of the sealed memory file `fd` given to the page's bridge client as the UTF-8 bytes of
// the reply `id` (an ArrayBuffer; the engine's own memory, which it requires of every buffer:
// the file is copied in, not mapped), which the page decodes where it wants; whether the page
// took it.
bool hand_to_page(WebKitWebPage* page, const char* id, int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size <= 0) return false;
  const int seals = fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (seals & kSealed) != kSealed) return false;
  const auto size = static_cast<std::size_t>(st.st_size);

  // The main world's context, which the frame holds; this reference is let go below.
  JSCContext* context = webkit_frame_get_js_context(main_frame(page));
  JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
  JSCValue* bytes = nullptr;
  gsize length = 0;
  if (array && jsc_value_is_typed_array(array)) {
    auto* data = static_cast<guint8*>(jsc_value_typed_array_get_data(array, &length));
    if (data && length == size && read_all(fd, data, size)) bytes = jsc_value_typed_array_get_buffer(array);
  }
  if (array) g_object_unref(array);
  if (!bytes) {
    if (jsc_context_get_exception(context)) jsc_context_clear_exception(context);
    g_object_unref(context);
    return false;
  }
  bool taken = false;
  JSCValue* runtime = jsc_context_get_value(context, "__korvane");
  if (jsc_value_is_object(runtime) && jsc_value_object_has_property(runtime, "bulk")) {
    JSCValue* result =
        jsc_value_object_invoke_method(runtime, "bulk", G_TYPE_STRING, id, JSC_TYPE_VALUE, bytes, G_TYPE_NONE);
    taken = result && jsc_value_is_boolean(result) && jsc_value_to_boolean(result);
    if (result) g_object_unref(result);
  }
  if (jsc_context_get_exception(context)) jsc_context_clear_exception(context);
  g_object_unref(runtime);
  g_object_unref(bytes);
  g_object_unref(context);
  return taken;
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), kBulkReplyMessage) != 0) return FALSE;
  bool taken = false;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)")) && fds &&
      g_unix_fd_list_get_length(fds) == 1) {
    const char* id = nullptr;
    g_variant_get(parameters, "(&s)", &id);
    // A duplicate; the message closes its own when it goes.
    const int fd = g_unix_fd_list_get(fds, 0, nullptr);
    if (fd >= 0) {
      taken = hand_to_page(page, id, fd);
      close(fd);
    }
  }
  webkit_user_message_send_reply(
      message, webkit_user_message_new(kBulkReplyMessage, g_variant_new("(b)", taken ? TRUE : FALSE)));
  return TRUE;
}

// A sending of arguments aside: the page it came from (gone, maybe, when the answer comes) and
// the page's token for it.
struct ArgsSending {
  GWeakRef page;
  std::string token;
};

// The UI process's answer to a sending of arguments, told to the page's bridge client.
void on_args_sent(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ArgsSending> sending(static_cast<ArgsSending*>(data));
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  bool kept = false;
  if (reply) {
    GVariant* parameters = webkit_user_message_get_parameters(reply);
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
      gboolean b = FALSE;
      g_variant_get(parameters, "(b)", &b);
      kept = b;
    }
    g_object_unref(reply);
  }
  if (error) g_error_free(error);
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&sending->page));
  g_weak_ref_clear(&sending->page);
  if (!page) return;
  JSCContext* context = webkit_frame_get_js_context(main_frame(page));
  JSCValue* runtime = jsc_context_get_value(context, "__korvane");
  if (jsc_value_is_object(runtime) && jsc_value_object_has_property(runtime, "argsAside")) {
    JSCValue* done = jsc_value_object_invoke_method(runtime, "argsAside", G_TYPE_STRING, sending->token.c_str(),
                                                    G_TYPE_BOOLEAN, kept ? TRUE : FALSE, G_TYPE_NONE);
    if (done) g_object_unref(done);
  }
  if (jsc_context_get_exception(context)) jsc_context_clear_exception(context);
  g_object_unref(runtime);
  g_object_unref(context);
  g_object_unref(page);
}

// window.__korvaneArgsAside(token, bytes): the bytes (a Uint8Array) sent to the UI process in a
// sealed memory file; whether they went (the answer comes to window.__korvane.argsAside).
gboolean send_args_aside(JSCValue* token, JSCValue* bytes, gpointer data) {
  auto* page = static_cast<WebKitWebPage*>(data);
  if (!jsc_value_is_string(token) || !jsc_value_is_typed_array(bytes) ||
      jsc_value_typed_array_get_type(bytes) != JSC_TYPED_ARRAY_UINT8)
    return FALSE;
  gsize size = 0;
  const auto* at = static_cast<const guint8*>(jsc_value_typed_array_get_data(bytes, &size));
  if (!at || size == 0) return FALSE;
  const int fd = memfd_create("korvane-args", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return FALSE;
  bool written = true;
  for (std::size_t done = 0; written && done < size;) {
    const ssize_t n = ::write(fd, at + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      written = false;
    else
      done += static_cast<std::size_t>(n);
  }
  if (!written || fcntl(fd, F_ADD_SEALS, kSealed | F_SEAL_SEAL) != 0) {
    close(fd);
    return FALSE;
  }
  GUnixFDList* fds = g_unix_fd_list_new();
  const bool listed = g_unix_fd_list_append(fds, fd, nullptr) >= 0;
  close(fd);  // the list holds a duplicate
  if (!listed) {
    g_object_unref(fds);
    return FALSE;
  }
  char* text = jsc_value_to_string(token);
  auto* sending = new ArgsSending{{}, text ? text : ""};
  g_free(text);
  g_weak_ref_init(&sending->page, page);
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list(kBulkArgsMessage, g_variant_new("(s)", sending->token.c_str()), fds);
  g_object_unref(fds);
  webkit_web_page_send_message_to_view(page, message, nullptr, on_args_sent, sending);
  return TRUE;
}

// Defines window.__korvaneArgsAside in the main frame's main world of each new window object.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  // The page outlives the window objects of its frames, and so this function.
  JSCValue* send = jsc_value_new_function(context, "__korvaneArgsAside", G_CALLBACK(send_args_aside), page, nullptr,
                                          G_TYPE_BOOLEAN, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  jsc_context_set_value(context, "__korvaneArgsAside", send);
  g_object_unref(send);
  g_object_unref(context);
}

// The page's own scheme, from the UI process.
std::string g_page_scheme;

// Stops every request for anything but the page's own scheme and the URLs it makes itself.
gboolean on_send_request(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
  gchar* scheme = uri ? g_uri_parse_scheme(uri) : nullptr;
  const bool own = scheme && !g_page_scheme.empty() &&
                   (g_ascii_strcasecmp(scheme, g_page_scheme.c_str()) == 0 || g_ascii_strcasecmp(scheme, "data") == 0 ||
                    g_ascii_strcasecmp(scheme, "blob") == 0);
  g_free(scheme);
  return own ? FALSE : TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

}  // namespace
}  // namespace korvane::shell

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
  if (user_data && g_variant_is_of_type(const_cast<GVariant*>(user_data), G_VARIANT_TYPE_STRING))
    korvane::shell::g_page_scheme = g_variant_get_string(const_cast<GVariant*>(user_data), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(korvane::shell::on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(korvane::shell::on_window_object_cleared), nullptr);
}
