// Serves the embedded page on the asset scheme (korvane://localhost/…), registered as secure
// (so the page is a secure context) and CORS-enabled (module scripts, fetch, dynamic imports),
// every file with the content security policy given.
#pragma once

#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/asset_table.h"

namespace korvane::shell {

void register_asset_scheme(WebKitWebContext* context, const std::string& scheme,
                           std::shared_ptr<const AssetTable> assets, std::string content_security_policy);

}  // namespace korvane::shell
