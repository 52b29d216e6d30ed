// Large replies handed to the page aside from their script-message reply, and large arguments
// taken from the page aside from its script message, through the shell's web process extension
// (shell/page_extension/page_extension.h says how): a copy of a script value through the message
// channel costs several times the page's own parse of the text.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace korvane::shell {

// Lets the web processes of `context` load the page extension: from web-extensions/ beside the
// program (the build tree), else from where the installation put it (KORVANE_INSTALLED_EXTENSIONS,
// relative to the program's folder), and tells it the page's own scheme. Without it, large replies
// reach the page as script values.
void use_page_extension(WebKitWebContext* context, const std::string& page_scheme);

// Replies from this size on go aside, when the page's request gave a reply id.
inline constexpr std::size_t kBulkReplyMin = 64 * 1024;

// A reply's JSON text in a sealed memory file.
class BulkText {
 public:
  // The text in a new memory file, or null when the system gives none.
  static std::shared_ptr<BulkText> write(std::string_view text);
  ~BulkText();
  BulkText(const BulkText&) = delete;
  BulkText& operator=(const BulkText&) = delete;

  int fd() const { return fd_; }
  // The text, mapped (null when it cannot be); the mapping goes with the last reference.
  GBytes* bytes() const;

 private:
  BulkText(int fd, std::size_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::size_t size_;
};

// Sends `text` to the page of `view` as the text of its reply `id`; `done(taken)` runs on the
// main thread once the page took it, or did not (no extension, no such request in the page).
void send_bulk_reply(WebKitWebView* view, const std::string& id, std::shared_ptr<BulkText> text,
                     std::function<void(bool taken)> done);

// Arguments the page sent aside: its token for them and their JSON text.
struct BulkArgs {
  std::string token;
  std::string text;
};

// The arguments of a kBulkArgsMessage from the page; none for a message of another name or form,
// or a memory file that is not sealed against change.
std::optional<BulkArgs> read_bulk_args(WebKitUserMessage* message);

// Answers a kBulkArgsMessage: whether its arguments were kept.
void answer_bulk_args(WebKitUserMessage* message, bool kept);

}  // namespace korvane::shell
