// Which shell services the page may call. A service is named "plugin:<component>|<command>";
// the allowed-command table, fixed at build time, admits the ones that the window "main" uses,
// and only for the page served from the embedded files. The opener opens only URLs within its
// scope: "mailto:*", "tel:*", "http://*", "https://*". The program's own commands are not
// services and pass without a check.
#pragma once

#include <span>
#include <string_view>

#include "core/result.h"

namespace korvane::shell {

struct AllowedCommand {
  std::string_view key;     // "plugin:dialog|open"
  std::string_view window;  // the window label the grant applies to
};

// The table in ascending key order.
std::span<const AllowedCommand> allowed_commands();

bool is_service_name(std::string_view command);  // begins with "plugin:"

// Admits `key` for the window `window_label` showing the embedded page (`embedded_page`), or
// refuses it with a message that names the command.
Result<void> admit_service(std::string_view key, std::string_view window_label, bool embedded_page);

// The opener's URL scope: one of the four patterns, the scheme compared without letter case. A URL
// holding blanks or control characters is outside it, and so is every other scheme (file: above all).
bool url_in_opener_scope(std::string_view url);
Result<void> check_opener_url(std::string_view url);

// Glob with "*" (any run of characters, also none); every other character matches itself.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace korvane::shell
