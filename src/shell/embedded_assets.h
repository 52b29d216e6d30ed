// The page build embedded in the program: the asset table's entries and script digests, written
// at build time by tools/embed_assets from ui/dist (linked into the desktop programs only).
#pragma once

#include <span>
#include <string_view>

#include "shell/asset_table.h"

namespace korvane::shell {

std::span<const AssetEntry> embedded_asset_entries();
std::span<const std::string_view> embedded_script_digests();

}  // namespace korvane::shell
