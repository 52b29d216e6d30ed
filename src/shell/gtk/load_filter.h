// WebKit's content filter over the page's loads: every load of the view for anything but the
// page's own scheme and the data: and blob: URLs the page makes is blocked, WebSocket connections
// included. The rule list is compiled into a filter store (a folder of the per-user cache) and the
// filter added once that is done: from the first byte the page is held by its content security
// policy (AppConfig::content_security_policy) and its web process extension, which stop the same
// loads but for WebSocket connections, which the policy alone stops until then.
#pragma once

#include <string>

#include <webkit2/webkit2.h>

namespace korvane::shell {

void filter_page_loads(WebKitWebView* view, const std::string& page_scheme, const std::string& store_folder);

}  // namespace korvane::shell
