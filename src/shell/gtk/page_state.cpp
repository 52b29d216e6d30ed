#include "shell/gtk/page_state.h"

#include <algorithm>

#include "core/json_writer.h"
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

void PageState::close_channel(std::uint64_t generation, std::uint32_t channel) {
  std::lock_guard lock(mutex_);
  if (generation == generation_) closed_.insert(channel);
}

void PageState::new_page() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    closed_.clear();
  }
  listeners_.clear();
}

void PageState::gone() {
  {
    std::lock_guard lock(mutex_);
    gone_ = true;
  }
  listeners_.clear();
  pending_ = 0;
  auto waiting = std::move(waiting_);
  for (auto& fn : waiting) fn();
}

void PageState::deliver(std::uint64_t generation, std::uint32_t channel, std::string json) {
  {
    std::lock_guard lock(mutex_);
    if (gone_ || generation != generation_) return;
  }
  std::string script = "window.__korvane&&window.__korvane.deliver(" + std::to_string(channel) + "," + json + ")";
  ++pending_;
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, on_evaluated, new std::shared_ptr<PageState>(shared_from_this()));
}

void PageState::on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  auto* self = static_cast<std::shared_ptr<PageState>*>(data);
  GError* error = nullptr;
  if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error))
    g_object_unref(v);
  if (error) g_error_free(error);
  (*self)->delivered();
  delete self;
}

void PageState::delivered() {
  if (pending_ > 0) --pending_;
  while (pending_ == 0 && !waiting_.empty()) {
    auto fn = std::move(waiting_.front());
    waiting_.pop_front();
    fn();
  }
}

void PageState::after_deliveries(std::function<void()> fn) {
  if (pending_ == 0) {
    fn();
  } else {
    waiting_.push_back(std::move(fn));
  }
}

std::uint32_t PageState::add_listener(std::string event, std::uint32_t channel) {
  const std::uint32_t id = next_listener_++;
  listeners_.push_back(Listener{id, std::move(event), channel});
  return id;
}

bool PageState::remove_listener(std::string_view event, std::uint32_t id) {
  auto it = std::find_if(listeners_.begin(), listeners_.end(),
                         [&](const Listener& l) { return l.id == id && l.event == event; });
  if (it == listeners_.end()) return false;
  listeners_.erase(it);
  return true;
}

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

// What a reply needs on the main thread; created and destroyed there.
struct PendingReply {
  std::shared_ptr<PageState> state;
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

class ScriptReply final : public commands::Responder {
 public:
  explicit ScriptReply(PendingReply* pending) : pending_(pending) {}
  ~ScriptReply() override {
    if (pending_) answer(false, "the request was dropped without a reply");
  }
  void resolve(std::string json) override { answer(true, std::move(json)); }
  void reject(std::string message) override { answer(false, std::move(message)); }

 private:
  void answer(bool ok, std::string text) {
    PendingReply* p = std::exchange(pending_, nullptr);
    if (!p) return;
    post_to_main([p, ok, text = std::move(text)]() mutable {
      p->state->after_deliveries([p, ok, text = std::move(text)] {
        if (ok) {
          GBytes* bytes = g_bytes_new(text.data(), text.size());
          JSCValue* value = jsc_value_new_string_from_bytes(p->context, bytes);
          g_bytes_unref(bytes);
          webkit_script_message_reply_return_value(p->reply, value);
          g_object_unref(value);
        } else {
          webkit_script_message_reply_return_error_message(p->reply, text.c_str());
        }
        delete p;
      });
    });
  }

  PendingReply* pending_;
};

}  // namespace

std::shared_ptr<commands::CallingPage> bind_calling_page(const std::shared_ptr<PageState>& state) {
  return std::make_shared<BoundPage>(state, state->generation());
}

std::unique_ptr<commands::Responder> make_script_reply(const std::shared_ptr<PageState>& state,
                                                        WebKitScriptMessageReply* reply, JSCContext* context) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  return std::make_unique<ScriptReply>(new PendingReply{state, reply, context});
}

}  // namespace korvane::shell
