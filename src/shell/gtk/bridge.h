// The bridge between the page and the back end: a script message handler "korvane" with reply.
// The page posts {cmd, args} (args: the JSON text of the argument object; with rawBytes: true,
// a byte payload; with argsAside: token, the JSON text the page sent aside under that token,
// shell/gtk/bulk_reply.h) and gets a promise: resolved with the reply's JSON text, rejected with the
// message; a large reply to a request with a "replyId" may instead reach the page aside
// (shell/gtk/bulk_reply.h), the promise then resolved with {bulk: replyId}. {closeChannel: N}
// tells that the page dropped channel N. Shell services
// ("plugin:…") pass the permission table; every other name goes to the command handler, and a
// name it does not take is answered "Command {} not found". Channel messages reach the page as
// window.__korvane.deliver(N, message).
#pragma once

#include <functional>
#include <memory>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "commands/request.h"
#include "shell/app_config.h"
#include "shell/gtk/page_state.h"

namespace korvane::shell {

using CommandHandler = std::function<bool(commands::Request&)>;

class Bridge {
 public:
  Bridge(GtkWindow* window, WebKitWebView* view, const AppConfig& config, CommandHandler handler);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  const std::shared_ptr<PageState>& page() const { return page_; }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
  void handle(JSCValue* message, std::unique_ptr<commands::Responder> responder);
  bool from_embedded_page() const;

  GtkWindow* window_;
  WebKitWebView* view_;
  const AppConfig& config_;
  CommandHandler handler_;
  std::shared_ptr<PageState> page_;
  gulong message_handler_ = 0;
  gulong load_handler_ = 0;
  gulong user_message_handler_ = 0;
};

}  // namespace korvane::shell
