// The page shown in the web view, as the bridge sees it: a generation that moves on with every
// new page (reload, navigation), the channels that page closed, its event listeners, and the
// delivery of channel messages into it. A channel is bound to the generation that passed it: a
// send after that page is gone fails with a description and never reaches the next page.
// Replies wait until every channel message posted before them has run in the page, so a job's
// progress always arrives before its reply.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

#include "commands/request.h"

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
  void after_deliveries(std::function<void()> fn);
  std::uint32_t add_listener(std::string event, std::uint32_t channel);
  bool remove_listener(std::string_view event, std::uint32_t id);
  // Sends {"event","id","payload"} to every listener of `event` of the current page.
  void emit(std::string_view event, std::string_view payload_json);

 private:
  static void on_evaluated(GObject* source, GAsyncResult* result, gpointer data);
  void delivered();

  mutable std::mutex mutex_;
  std::uint64_t generation_ = 0;
  bool gone_ = false;
  std::set<std::uint32_t> closed_;

  WebKitWebView* view_;
  int pending_ = 0;
  std::deque<std::function<void()>> waiting_;
  struct Listener {
    std::uint32_t id;
    std::string event;
    std::uint32_t channel;
  };
  std::vector<Listener> listeners_;
  std::uint32_t next_listener_ = 1;
};

// The calling page of a request from the current page of `state`.
std::shared_ptr<commands::CallingPage> bind_calling_page(const std::shared_ptr<PageState>& state);

// The one reply of a script message. May be answered from any thread; answering and releasing
// happen on the main thread. A reply dropped unanswered rejects the call.
std::unique_ptr<commands::Responder> make_script_reply(const std::shared_ptr<PageState>& state,
                                                        WebKitScriptMessageReply* reply, JSCContext* context);

}  // namespace korvane::shell
