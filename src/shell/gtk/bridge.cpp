/*
 * Receives the page's script messages and turns each into a channel close, a shell service call or
 * a command request. `on_message` wraps WebKit's reply in a responder and passes it to `handle`,
 * where each path either answers it or hands it on. Large arguments come separately through
 * `on_user_message`, which stores them in the shared `PageState` under a token that a later
 * request names. A committed load starts a new page generation in that same state.
 */
#include "shell/gtk/bridge.h"

#include "commands/dispatcher.h"
#include "shell/gtk/shell_services.h"
#include "shell/page_extension/page_extension.h"
#include "shell/permissions.h"

namespace korvane::shell {
namespace {

constexpr const char* kHandlerName = "korvane";

std::string malformed(std::string_view why) { return "malformed request: " + std::string(why); }

// The named member of a message object, or null when absent.
JSCValue* member(JSCValue* obj, const char* name) {
  // The caller owns the value returned and must unref it.
  if (!jsc_value_object_has_property(obj, name)) return nullptr;
  return jsc_value_object_get_property(obj, name);
}

std::string to_string(JSCValue* v) {
  char* s = jsc_value_to_string(v);
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

// The id the page gave its request for a reply handed over aside ("replyId"), or "".
std::string reply_id(JSCValue* message) {
  // Runs before `handle` has checked the message, so it tests for an object itself.
  if (!jsc_value_is_object(message)) return {};
  JSCValue* id = member(message, "replyId");
  if (!id) return {};
  std::string out = jsc_value_is_string(id) ? to_string(id) : "";
  g_object_unref(id);
  return out;
}

}  // namespace

// `config` is kept by reference and must outlive the bridge. The callbacks get `this` as their
// data, which is why the class cannot be copied and the destructor disconnects them.
Bridge::Bridge(GtkWindow* window, WebKitWebView* view, const AppConfig& config, CommandHandler handler)
    : window_(window),
      view_(view),
      config_(config),
      handler_(std::move(handler)),
      page_(std::make_shared<PageState>(view)) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  // Connected before the handler is registered, so that no message can arrive with nobody
  // listening. The signal detail must equal `kHandlerName`.
  message_handler_ =
      g_signal_connect(manager, "script-message-with-reply-received::korvane", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
  load_handler_ = g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  user_message_handler_ = g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), this);
}

Bridge::~Bridge() {
  // The manager is reached through the view, so the view must still be alive here.
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
  g_signal_handler_disconnect(manager, message_handler_);
  g_signal_handler_disconnect(view_, load_handler_);
  g_signal_handler_disconnect(view_, user_message_handler_);
  webkit_user_content_manager_unregister_script_message_handler(manager, kHandlerName);
  // The page state is shared and can outlive the bridge, so it is told that the view is no longer
  // to be used.
  page_->gone();
}

void Bridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A committed load is a new page: what the old one opened ends with it.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<Bridge*>(self)->page_->new_page();
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer self) {
  auto* bridge = static_cast<Bridge*>(self);
  // The message's context is WebKit's while this handler runs, and no longer: a reply given
  // later is built in a context fetched then.
  bridge->page_->set_request_context(jsc_value_get_context(message));
  bridge->handle(message, make_script_reply(bridge->page_, reply, reply_id(message)));
  bridge->page_->set_request_context(nullptr);
  return TRUE;
}

gboolean Bridge::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  // Returning FALSE leaves a message of another name to other handlers of the signal.
  if (std::string_view(webkit_user_message_get_name(message)) != kBulkArgsMessage) return FALSE;
  auto args = read_bulk_args(message);
  if (args) static_cast<Bridge*>(self)->page_->keep_args(std::move(args->token), std::move(args->text));
  // Answered on failure too, so the sender learns whether its token can be used in a request.
  answer_bulk_args(message, args.has_value());
  return TRUE;
}

bool Bridge::from_embedded_page() const {
  const char* uri = webkit_web_view_get_uri(view_);
  const std::string prefix = config_.asset_scheme + "://localhost/";
  return uri && std::string_view(uri).starts_with(prefix);
}

// Checks run in a fixed order: message shape, then `closeChannel`, which ends the call, then
// `cmd`, the arguments and the routing. The values from `member` are owned here, so each is
// released before its branch returns.
void Bridge::handle(JSCValue* message, std::unique_ptr<commands::Responder> responder) {
  if (!jsc_value_is_object(message) || jsc_value_is_array(message))
    return responder->reject(malformed("expected an object {cmd, args}"));

  if (JSCValue* close = member(message, "closeChannel")) {
    const bool number = jsc_value_is_number(close);
    // A value that is not a number becomes -1.
    const double n = number ? jsc_value_to_double(close) : -1;
    g_object_unref(close);
    // The limit is the largest 32-bit unsigned value, so the cast below loses nothing. A fraction
    // fails the last comparison: 2.5 casts to 2, which differs.
    if (!number || n < 0 || n > 4294967295.0 || n != static_cast<double>(static_cast<std::uint64_t>(n)))
      return responder->reject(malformed("`closeChannel` must be a channel number"));
    page_->close_channel(page_->generation(), static_cast<std::uint32_t>(n));
    return responder->resolve("null");
  }

  JSCValue* cmd = member(message, "cmd");
  if (!cmd || !jsc_value_is_string(cmd)) {
    if (cmd) g_object_unref(cmd);
    return responder->reject(malformed("`cmd` must be a string"));
  }
  commands::Request request;
  request.command = to_string(cmd);
  g_object_unref(cmd);

  if (JSCValue* raw = member(message, "rawBytes")) {
    request.raw_bytes = jsc_value_is_boolean(raw) && jsc_value_to_boolean(raw);
    g_object_unref(raw);
  }
  JSCValue* aside = member(message, "argsAside");
  // A token takes precedence over both `rawBytes` and `args`; one with no stored text rejects the
  // request instead of running it with an empty body.
  if (aside) {
    std::optional<std::string> body;
    if (jsc_value_is_string(aside)) body = page_->take_args(to_string(aside));
    g_object_unref(aside);
    if (!body) return responder->reject(malformed("`argsAside` names no arguments the page sent"));
    request.body = std::move(*body);
  } else if (request.raw_bytes) {
    // A byte payload: no keyed argument reads it, so its content is not needed.
  } else if (JSCValue* args = member(message, "args")) {
    if (jsc_value_is_string(args)) {
      request.body = to_string(args);
    } else if (jsc_value_is_typed_array(args) || jsc_value_is_array_buffer(args)) {
      // A buffer marks the request as raw even when the page did not set the flag. This test
      // precedes the object test because buffers are objects too and would otherwise be turned
      // into JSON.
      request.raw_bytes = true;
    } else if (jsc_value_is_object(args)) {
      char* json = jsc_value_to_json(args, 0);
      request.body = json ? json : "{}";
      g_free(json);
    } else if (!jsc_value_is_undefined(args) && !jsc_value_is_null(args)) {
      g_object_unref(args);
      return responder->reject(malformed("`args` must be a JSON text, an object or a byte buffer"));
    }
    g_object_unref(args);
  }

  // A service name never reaches the command handler, even when admission is refused. Admission
  // depends on the window label and on the page now loaded.
  if (is_service_name(request.command)) {
    if (auto admitted = admit_service(request.command, config_.window.label, from_embedded_page()); !admitted.ok())
      return responder->reject(admitted.error());
    ServiceContext ctx{window_, config_, page_};
    return handle_service(ctx, request.command, request.body, request.raw_bytes, std::move(responder));
  }

  request.page = bind_calling_page(page_);
  // The responder moves into the request before the call, so the handler can take it. When the
  // handler returns false it must have left the responder in place, because the next line still
  // uses it.
  request.responder = std::move(responder);
  if (!handler_(request)) request.responder->reject(commands::command_not_found(request.command));
}

}  // namespace korvane::shell
