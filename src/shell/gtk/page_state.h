// The page shown in the web view, as the bridge sees it: a generation that moves on with every
// new page (reload, navigation), the channels that page closed, its event listeners, the
// delivery of channel messages into it, and the replies to its requests. A channel is bound to
// the generation that passed it: a send after that page is gone fails with a description and
// never reaches the next page.
//
// Replies wait until every channel message posted before them has run in the page, so a job's
// progress always arrives before its reply. A reply value is built in a script context that
// WebKit itself holds at that moment (the one of the request being handled, or of a script run
// in the page just before): the shell keeps no script context or value of its own, since the
// last reference to a context WebKit has let go takes its script engine down with it, at a
// moment WebKit does not expect.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

#include "commands/request.h"
#include "shell/gtk/bulk_reply.h"

namespace korvane::shell {

class PageState : public std::enable_shared_from_this<PageState> {
 public:
  explicit PageState(WebKitWebView* view) : view_(view) {}

  // Any thread.
  std::uint64_t generation() const;
  Result<void> check_channel(std::uint64_t generation, std::uint32_t channel) const;
  void close_channel(std::uint64_t generation, std::uint32_t channel);

  // Main thread only.
  void new_page();
  void gone();
  void deliver(std::uint64_t generation, std::uint32_t channel, std::string json);
  // Answers `reply` (of a request of page `generation`) once the channel messages posted before
  // have run in the page: with the JSON text `text` when `ok`, else with the message `text`.
  void answer(WebKitScriptMessageReply* reply, std::uint64_t generation, bool ok, std::string text);
  // The same with a large JSON text handed to the page aside, for the request's reply id
  // `bulk_id` (the page's own); as a script value when the page does not take it so.
  void answer_bulk(WebKitScriptMessageReply* reply, std::uint64_t generation, const std::string& bulk_id,
                   std::shared_ptr<BulkText> text);
  // While a request is handled inside WebKit's message signal: the context of its message, which
  // lets a reply given at once skip the trip through the page.
  void set_request_context(JSCContext* context) { request_context_ = context; }
  std::uint32_t add_listener(std::string event, std::uint32_t channel);
  bool remove_listener(std::string_view event, std::uint32_t id);
  // Sends {"event","id","payload"} to every listener of `event` of the current page.
  void emit(std::string_view event, std::string_view payload_json);
  // Arguments the current page sent aside, kept for its request that names `token`; a few at
  // most, the oldest let go first.
  void keep_args(std::string token, std::string text);
  // The arguments kept for `token`, taken; none when the page sent none so.
  std::optional<std::string> take_args(std::string_view token);

 private:
  // Runs `fn` after what was sent to the page before has run there, with a context WebKit
  // holds meanwhile (none when the page is gone); the context is good only inside `fn`.
  void in_page_order(std::function<void(JSCContext*)> fn);
  // As in_page_order, or at once inside the request's own handler when nothing is on its way.
  void when_page_ready(std::function<void(JSCContext*)> fn);
  // Answers `reply` with the value that `make` builds in a context WebKit holds, in page order;
  // an error when the page that asked is gone (or there is no `make`).
  void answer_value(WebKitScriptMessageReply* reply, std::uint64_t generation,
                    std::function<JSCValue*(JSCContext*)> make);

  bool gone_or_left(std::uint64_t generation) const;

  mutable std::mutex mutex_;
  std::uint64_t generation_ = 0;
  bool gone_ = false;
  std::set<std::uint32_t> closed_;

  WebKitWebView* view_;
  int in_flight_ = 0;  // scripts sent to the page whose completion has not come back
  JSCContext* request_context_ = nullptr;
  struct Listener {
    std::uint32_t id;
    std::string event;
    std::uint32_t channel;
  };
  std::vector<Listener> listeners_;
  std::uint32_t next_listener_ = 1;
  std::vector<BulkArgs> args_;
};

// The calling page of a request from the current page of `state`.
std::shared_ptr<commands::CallingPage> bind_calling_page(const std::shared_ptr<PageState>& state);

// The one reply of a script message. May be answered from any thread; answering and releasing
// happen on the main thread. A reply dropped unanswered rejects the call.
// `bulk_id`: the reply id the page gave the request, if any.
std::unique_ptr<commands::Responder> make_script_reply(const std::shared_ptr<PageState>& state,
                                                       WebKitScriptMessageReply* reply, std::string bulk_id);

// Runs `fn` with a script context of `view`'s page that WebKit holds while `fn` runs, after the
// scripts sent to the page before have run (a tiny script is run in the page to get it); with
// none when the page cannot run it. For answers given later than the request's own handler.
void with_page_context(WebKitWebView* view, std::function<void(JSCContext*)> fn);

}  // namespace korvane::shell
