/*
 * Answers two separate questions about the page's calls: whether a service may be called, by exact
 * lookup in a sorted table, and whether a URL may be opened, by matching patterns. admit_service
 * sees no arguments, so opening a URL needs check_opener_url as well. Refusals come back as errors
 * that name the command, and nothing here changes between calls.
 */
#include "shell/permissions.h"

#include <algorithm>
#include <string>

#include "core/text.h"

namespace korvane::shell {
namespace {

constexpr std::string_view kMainWindow = "main";

// Resolved from the grant of the window "main": application name and version, the three dialogs,
// event listening (the web view's drag-and-drop events) and the opener's URL opening.
constexpr AllowedCommand kAllowed[] = {
    {"plugin:app|name", kMainWindow},       {"plugin:app|version", kMainWindow},
    {"plugin:dialog|message", kMainWindow}, {"plugin:dialog|open", kMainWindow},
    {"plugin:dialog|save", kMainWindow},    {"plugin:event|listen", kMainWindow},
    {"plugin:event|unlisten", kMainWindow}, {"plugin:opener|open_url", kMainWindow},
};

constexpr std::string_view kOpenerScope[] = {"mailto:*", "tel:*", "http://*", "https://*"};

}  // namespace

std::span<const AllowedCommand> allowed_commands() { return kAllowed; }

bool is_service_name(std::string_view command) { return command.starts_with("plugin:"); }

Result<void> admit_service(std::string_view key, std::string_view window_label, bool embedded_page) {
  // The binary search needs kAllowed in ascending key order; an entry out of place could be missed
  // and its command refused.
  const auto it = std::lower_bound(std::begin(kAllowed), std::end(kAllowed), key,
                                   [](const AllowedCommand& a, std::string_view k) { return a.key < k; });
  if (it != std::end(kAllowed) && it->key == key && it->window == window_label && embedded_page) return {};
  return fail(std::string(key) + " not allowed on window \"" + std::string(window_label) + "\"");
}

bool glob_match(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // After a mismatch the latest star takes one more character. For "a*c" against "abc" it
      // first takes nothing, 'c' fails on 'b', resume goes from 1 to 2, and 'c' matches there.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool url_in_opener_scope(std::string_view url) {
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and be
  // refused as control characters.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string normalized = ascii_lower(url.substr(0, colon)) + std::string(url.substr(colon));
  return std::any_of(std::begin(kOpenerScope), std::end(kOpenerScope),
                     [&](std::string_view pattern) { return glob_match(pattern, normalized); });
}

Result<void> check_opener_url(std::string_view url) {
  if (url_in_opener_scope(url)) return {};
  return fail("plugin:opener|open_url: the URL " + std::string(url) + " is outside the opener's scope");
}

}  // namespace korvane::shell
