/*
 * Holds reply bodies in a map keyed by a generated path: `put` adds one, `take` moves it out and
 * erases it, and `drop_pages_before` erases those of older generations.
 */
#include "shell/bulk_replies.h"

namespace korvane::shell {

std::string BulkReplies::put(std::uint64_t page, std::string body) {
  // One counter serves all pages, so paths do not repeat: page 3 at counter 7 gives
  // "/__korvane/reply/3-7".
  std::string path = std::string(kPathPrefix) + std::to_string(page) + "-" + std::to_string(next_++);
  bodies_.emplace(path, Body{page, std::move(body)});
  return path;
}

std::optional<std::string> BulkReplies::take(std::string_view path) {
  auto it = bodies_.find(path);
  if (it == bodies_.end()) return std::nullopt;
  std::string body = std::move(it->second.text);
  bodies_.erase(it);
  return body;
}

void BulkReplies::drop_pages_before(std::uint64_t page) {
  std::erase_if(bodies_, [page](const auto& entry) { return entry.second.page < page; });
}

}  // namespace korvane::shell
