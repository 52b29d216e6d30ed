// The build step behind the embedded page: every file below the page build folder becomes an
// entry under "/" + its relative path, compressed as one brotli stream; every script (".js")
// gets its digest "'sha256-{Base64}'". `write_asset_sources` writes the blob of all streams and a
// C++ source that embeds it (.incbin) with the table of keys, offsets and digests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace korvane::tools {

struct PackedAsset {
  std::string key;
  std::vector<std::uint8_t> stored;
  std::size_t file_size = 0;
};

struct PackedAssets {
  std::vector<PackedAsset> entries;  // in key order
  std::vector<std::string> digests;  // of the scripts, in key order
};

std::string script_digest(std::span<const std::uint8_t> bytes);
Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> bytes);
Result<PackedAssets> pack_assets(const std::string& dir);
// Writes `blob_path` and `source_path`; a file whose content is unchanged is left untouched.
Result<void> write_asset_sources(const PackedAssets& packed, const std::string& blob_path,
                                 const std::string& source_path);

}  // namespace korvane::tools
