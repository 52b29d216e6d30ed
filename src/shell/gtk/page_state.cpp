/*
 * Tracks which page the web view holds and carries channel messages, events and replies to it in
 * order. new_page starts a new generation number: senders keep the one they began with, and work
 * for an earlier page is dropped or answered with an error. BoundPage and ScriptReply post to the
 * main thread, where PageState runs scripts in the page. in_flight_ counts the scripts not yet
 * finished, so that a reply does not overtake an earlier delivery. mutex_ guards generation_,
 * gone_ and closed_; the other state is used without it and belongs to the main thread.
 */
#include "shell/gtk/page_state.h"

#include <algorithm>

#include "core/json_writer.h"
#include "shell/gtk/bulk_reply.h"
#include "shell/gtk/main_thread.h"

namespace korvane::shell {

std::uint64_t PageState::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

Result<void> PageState::check_channel(std::uint64_t generation, std::uint32_t channel) const {
  std::lock_guard lock(mutex_);
  if (gone_ || generation != generation_)
    return fail("the page that passed channel " + std::to_string(channel) + " is gone");
  if (closed_.count(channel)) return fail("the page closed channel " + std::to_string(channel));
  return {};
}

// A close from an earlier page is ignored, so it cannot mark the same channel number closed for
// the current one.
void PageState::close_channel(std::uint64_t generation, std::uint32_t channel) {
  std::lock_guard lock(mutex_);
  if (generation == generation_) closed_.insert(channel);
}

// Raising the generation makes senders bound to the old page fail their checks. next_listener_ is
// not reset here, so an old page's listener id does not come to mean a new listener.
void PageState::new_page() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    closed_.clear();
  }
  listeners_.clear();
  args_.clear();
}

void PageState::gone() {
  {
    std::lock_guard lock(mutex_);
    gone_ = true;
  }
  listeners_.clear();
  args_.clear();
}

void PageState::keep_args(std::string token, std::string text) {
  // A page sends them just before the request that names them: more than a few waiting is a page
  // that gave up on some.
  constexpr std::size_t kKept = 4;
  // The oldest goes first: with a, b, c and d waiting, the arrival of e drops a and leaves b to e.
  if (args_.size() == kKept) args_.erase(args_.begin());
  args_.push_back({std::move(token), std::move(text)});
}

// Hands the text over once: the entry is erased, so a second call with the same token finds
// nothing.
std::optional<std::string> PageState::take_args(std::string_view token) {
  const auto it = std::find_if(args_.begin(), args_.end(), [&](const BulkArgs& a) { return a.token == token; });
  if (it == args_.end()) return std::nullopt;
  std::string text = std::move(it->text);
  args_.erase(it);
  return text;
}

namespace {

struct PageScript {
  std::function<void(JSCContext*)> done;
};

// Calls done on failure too, with a null context: the callers lower in_flight_ there, and a
// skipped call would leave later replies waiting on the slow path. The value is released only
// after done, which may still use its context.
void on_page_script(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PageScript> script(static_cast<PageScript*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error) g_error_free(error);
  // The value holds its context, and WebKit has just used that context for it: it is WebKit's.
  script->done(value ? jsc_value_get_context(value) : nullptr);
  if (value) g_object_unref(value);
}

// Runs `script` in the page, then `done` with the context of its result (none on failure).
void run_in_page(WebKitWebView* view, std::string_view script, std::function<void(JSCContext*)> done) {
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, on_page_script, new PageScript{std::move(done)});
}

}  // namespace

// Evaluating "0" has no effect in the page; it only yields a result whose context can be handed
// on.
void with_page_context(WebKitWebView* view, std::function<void(JSCContext*)> fn) {
  run_in_page(view, "0", std::move(fn));
}

// The generation is checked again because the page may have changed between the sender's check and
// this call on the main thread. The json is pasted into the script as an expression, and the
// leading test skips a page that has no __korvane object.
void PageState::deliver(std::uint64_t generation, std::uint32_t channel, std::string json) {
  {
    std::lock_guard lock(mutex_);
    if (gone_ || generation != generation_) return;
  }
  std::string script = "window.__korvane&&window.__korvane.deliver(" + std::to_string(channel) + "," + json + ")";
  ++in_flight_;
  run_in_page(view_, script, [self = shared_from_this()](JSCContext*) { --self->in_flight_; });
}

// fn runs in either case, with a null context once the view is gone or the script failed, so
// callers can release what they hold.
void PageState::in_page_order(std::function<void(JSCContext*)> fn) {
  bool gone;
  {
    std::lock_guard lock(mutex_);
    gone = gone_;
  }
  if (gone) return fn(nullptr);
  ++in_flight_;
  // The page runs scripts in the order sent, so this one comes after every delivery before it.
  with_page_context(view_, [self = shared_from_this(), fn = std::move(fn)](JSCContext* context) {
    --self->in_flight_;
    fn(context);
  });
}

// The reply is referenced because the callback may run after the caller has released its own. An
// error goes out whatever the generation; a value passes through answer_value, which checks it.
void PageState::answer(WebKitScriptMessageReply* reply, std::uint64_t generation, bool ok, std::string text) {
  if (!ok) {
    webkit_script_message_reply_ref(reply);
    return when_page_ready([reply, text = std::move(text)](JSCContext*) {
      webkit_script_message_reply_return_error_message(reply, text.c_str());
      webkit_script_message_reply_unref(reply);
    });
  }
  answer_value(reply, generation, [text = std::move(text)](JSCContext* context) {
    // The bytes only borrow text, which the closure keeps alive while the value is made.
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    return value;
  });
}

// Sends the text aside first and settles the reply once the outcome is known. The closure keeps
// text alive for the fallback, and its own reference to the reply until then. For the id "r7" a
// taken text is confirmed with {"bulk":"r7"}.
void PageState::answer_bulk(WebKitScriptMessageReply* reply, std::uint64_t generation, const std::string& bulk_id,
                            std::shared_ptr<BulkText> text) {
  if (gone_or_left(generation)) return answer_value(reply, generation, nullptr);
  webkit_script_message_reply_ref(reply);
  send_bulk_reply(view_, bulk_id, text, [self = shared_from_this(), reply, generation, bulk_id, text](bool taken) {
    if (taken) {
      // The page goes on with the text; the reply only confirms it.
      std::string handle = "{\"bulk\":";
      append_json_string(handle, bulk_id);
      handle += "}";
      self->answer_value(reply, generation, [handle = std::move(handle)](JSCContext* context) {
        return jsc_value_new_from_json(context, handle.c_str());
      });
    } else {
      // Not taken (no extension, or the page went meanwhile): the text as a script value.
      self->answer_value(reply, generation, [text](JSCContext* context) -> JSCValue* {
        GBytes* bytes = text->bytes();
        if (!bytes) return nullptr;
        JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
        g_bytes_unref(bytes);
        return value;
      });
    }
    webkit_script_message_reply_unref(reply);
  });
}

bool PageState::gone_or_left(std::uint64_t generation) const {
  std::lock_guard lock(mutex_);
  return gone_ || generation != generation_;
}

// If a command sends a channel message and then answers at once, in_flight_ is 1, so the answer
// queues behind the message instead of using the request's context ahead of it.
void PageState::when_page_ready(std::function<void(JSCContext*)> fn) {
  // Inside the request's own handler, with nothing on its way to the page: at once.
  if (request_context_ && in_flight_ == 0) return fn(request_context_);
  in_page_order(std::move(fn));
}

// Answers exactly one way: a value, an error because make gave none, or an error because the page
// is gone. The generation is compared only when the context arrives, as the page may change while
// waiting; a null make takes the last path.
void PageState::answer_value(WebKitScriptMessageReply* reply, std::uint64_t generation,
                             std::function<JSCValue*(JSCContext*)> make) {
  webkit_script_message_reply_ref(reply);
  when_page_ready([self = shared_from_this(), reply, generation, make = std::move(make)](JSCContext* context) {
    const bool here = context && make && generation == self->generation();
    JSCValue* value = here ? make(context) : nullptr;
    if (value) {
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(
          reply, here ? "the reply could not be read back" : "the page that asked is gone");
    }
    webkit_script_message_reply_unref(reply);
  });
}

std::uint32_t PageState::add_listener(std::string event, std::uint32_t channel) {
  const std::uint32_t id = next_listener_++;
  listeners_.push_back(Listener{id, std::move(event), channel});
  return id;
}

// Both id and event must match, so an id given with the wrong event name removes nothing.
bool PageState::remove_listener(std::string_view event, std::uint32_t id) {
  auto it = std::find_if(listeners_.begin(), listeners_.end(),
                         [&](const Listener& l) { return l.id == id && l.event == event; });
  if (it == listeners_.end()) return false;
  listeners_.erase(it);
  return true;
}

// Loops over a copy, so changes to listeners_ cannot disturb the loop. The payload is inserted as
// it stands and must be valid JSON: "drag-leave" for listener 3 with null gives
// {"event":"drag-leave","id":3,"payload":null}.
void PageState::emit(std::string_view event, std::string_view payload_json) {
  const std::uint64_t gen = generation();
  for (const Listener& l : std::vector<Listener>(listeners_)) {
    if (l.event != event) continue;
    std::string msg = "{\"event\":";
    append_json_string(msg, event);
    msg += ",\"id\":" + std::to_string(l.id) + ",\"payload\":" + std::string(payload_json) + "}";
    deliver(gen, l.channel, std::move(msg));
  }
}

namespace {

// Ties a sender to the page current when it was bound. send_channel reports a closed channel or
// departed page at once, on the calling thread; if the page goes after that check, deliver drops
// the message silently.
class BoundPage final : public commands::CallingPage {
 public:
  BoundPage(std::shared_ptr<PageState> state, std::uint64_t generation)
      : state_(std::move(state)), generation_(generation) {}
  Result<void> send_channel(std::uint32_t channel, std::string json) override {
    KORVANE_TRY_VOID(state_->check_channel(generation_, channel));
    post_to_main([state = state_, gen = generation_, channel, json = std::move(json)]() mutable {
      state->deliver(gen, channel, std::move(json));
    });
    return {};
  }

 private:
  std::shared_ptr<PageState> state_;
  std::uint64_t generation_;
};

// Gives one answer per request. The reference taken in the constructor passes to the posted work,
// and a responder destroyed unanswered rejects the request, so the page is not left waiting.
class ScriptReply final : public commands::Responder {
 public:
  ScriptReply(std::shared_ptr<PageState> state, WebKitScriptMessageReply* reply, std::string bulk_id)
      : state_(std::move(state)),
        reply_(webkit_script_message_reply_ref(reply)),
        generation_(state_->generation()),
        bulk_id_(std::move(bulk_id)) {}
  ~ScriptReply() override {
    if (reply_) answer(false, "the request was dropped without a reply");
  }
  void resolve(std::string json) override { answer(true, std::move(json)); }
  void reject(std::string message) override { answer(false, std::move(message)); }

 private:
  void answer(bool ok, std::string text) {
    // Taking the pointer out marks the reply as answered: a second resolve or reject, or the
    // destructor, then does nothing.
    WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
    if (!reply) return;
    // A large text goes aside, written out here, off the main thread where the reply is given
    // on a worker.
    std::shared_ptr<BulkText> bulk;
    // With a bulk id, a result of 65536 bytes goes aside and one of 65535 does not. Errors and a
    // failed write also keep the text inline; after a successful write the swap frees the string's
    // memory, as the file now holds the text.
    if (ok && !bulk_id_.empty() && text.size() >= kBulkReplyMin && (bulk = BulkText::write(text)))
      std::string().swap(text);
    // The reply is let go on the main thread only: its last release answers the page.
    post_to_main([state = state_, reply, generation = generation_, ok, text = std::move(text), id = bulk_id_,
                  bulk = std::move(bulk)]() mutable {
      if (bulk)
        state->answer_bulk(reply, generation, id, std::move(bulk));
      else
        state->answer(reply, generation, ok, std::move(text));
      webkit_script_message_reply_unref(reply);
    });
  }

  std::shared_ptr<PageState> state_;
  WebKitScriptMessageReply* reply_;
  std::uint64_t generation_;
  std::string bulk_id_;
};

}  // namespace

// The generation is read here, so bind while the requesting page is still current.
std::shared_ptr<commands::CallingPage> bind_calling_page(const std::shared_ptr<PageState>& state) {
  return std::make_shared<BoundPage>(state, state->generation());
}

std::unique_ptr<commands::Responder> make_script_reply(const std::shared_ptr<PageState>& state,
                                                       WebKitScriptMessageReply* reply, std::string bulk_id) {
  return std::make_unique<ScriptReply>(state, reply, std::move(bulk_id));
}

}  // namespace korvane::shell
