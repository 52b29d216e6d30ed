// Large replies, held for the page to fetch from its own scheme instead of travelling as one
// script value: a body is kept under a path of the page that asked for it, handed out once and
// freed then; the bodies of a page go when the next page comes (or the last one goes), fetched
// or not. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::shell {

class BulkReplies {
 public:
  // Replies of at least this many bytes go through the store; smaller ones are cheaper as a
  // script value.
  static constexpr std::size_t kMinBytes = 256 * 1024;
  // Every body's path on the page's scheme starts with this; no page file does.
  static constexpr std::string_view kPathPrefix = "/__korvane/reply/";

  static bool is_bulk_path(std::string_view path) { return path.starts_with(kPathPrefix); }

  // Keeps `body` for the page of generation `page`; returns the path it is fetched from.
  std::string put(std::uint64_t page, std::string body);
  // The body kept under `path`, once; none for a path never given out, or given out before.
  std::optional<std::string> take(std::string_view path);
  // Frees the bodies of every page before `page`.
  void drop_pages_before(std::uint64_t page);
  void clear() { bodies_.clear(); }
  std::size_t held() const { return bodies_.size(); }

 private:
  struct Body {
    std::uint64_t page;
    std::string text;
  };
  std::map<std::string, Body, std::less<>> bodies_;
  std::uint64_t next_ = 1;
};

}  // namespace korvane::shell
