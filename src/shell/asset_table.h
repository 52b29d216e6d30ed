// The embedded page files: each stored as one brotli stream under its key ("/index.html",
// "/assets/index-….js"), with the SHA-256 digests of the scripts. `resolve` answers a request
// path of the web view: percent escapes decoded, then the path, path + ".html",
// path + "/index.html" and finally "index.html", the first that decompresses; with its content
// type. Nothing is kept decompressed: every lookup decompresses again.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::shell {

struct AssetEntry {
  std::string_view key;                  // "/" + the path below the page root
  std::span<const std::uint8_t> stored;  // one brotli stream
};

struct Asset {
  std::string key;
  std::vector<std::uint8_t> bytes;
  std::string_view content_type;
};

class AssetTable {
 public:
  AssetTable(std::span<const AssetEntry> entries, std::span<const std::string_view> script_digests);

  // The whole file under exactly `key`, or none (no such key, or a stream that fails).
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  // The answer to a request of the web view for `request_path` (as it appears in the URL).
  std::optional<Asset> resolve(std::string_view request_path) const;

  std::vector<std::string_view> keys() const;
  // "'sha256-…'" for every script, in key order.
  std::span<const std::string_view> script_digests() const { return digests_; }

 private:
  std::map<std::string_view, std::span<const std::uint8_t>> entries_;
  std::span<const std::string_view> digests_;
};

// Decompresses one brotli stream in full; none when the stream is not a valid, complete one.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored);

// The content type of a page file, from its extension, and for fonts from their first bytes.
std::string_view content_type_for(std::string_view key, std::span<const std::uint8_t> bytes);

}  // namespace korvane::shell
