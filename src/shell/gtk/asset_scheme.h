// Serves the embedded page on the asset scheme (korvane://localhost/…), registered as secure
// (so the page is a secure context) and CORS-enabled (module scripts, fetch, dynamic imports),
// and the large replies held in the bulk store, each once, under their own paths.
#pragma once

#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/asset_table.h"
#include "shell/bulk_replies.h"

namespace korvane::shell {

void register_asset_scheme(WebKitWebContext* context, const std::string& scheme,
                           std::shared_ptr<const AssetTable> assets, std::shared_ptr<BulkReplies> bulk);

}  // namespace korvane::shell
