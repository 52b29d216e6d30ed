/*
 * Looks up Brotli-compressed assets by key and returns them decompressed with a content type.
 * resolve turns a request path into candidate keys, get fetches and decompresses one afresh on
 * each call, and content_type_for judges the result. An absent entry and one that does not
 * decompress look the same to callers: both give nullopt.
 */
#include "shell/asset_table.h"

#include <brotli/decode.h>

#include "core/text.h"

namespace korvane::shell {

AssetTable::AssetTable(std::span<const AssetEntry> entries, std::span<const std::string_view> script_digests)
    : digests_(script_digests) {
  for (const AssetEntry& e : entries) entries_.emplace(e.key, e.stored);
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::vector<std::uint8_t> out;
  // A first guess at the size: 100 stored bytes get 1424. The added 1024 keeps the buffer from
  // being empty, as doubling a size of zero would never make room.
  out.resize(stored.size() * 4 + 1024);
  size_t available_in = stored.size();
  const std::uint8_t* next_in = stored.data();
  size_t produced = 0;
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // The first call is offered the whole input, so a decoder that asks for more has met a truncated
  // stream; that ends the loop as an error does.
  while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    if (produced == out.size()) out.resize(out.size() * 2);
    size_t available_out = out.size() - produced;
    // Worked out anew in each round, because the resize may have moved the buffer.
    std::uint8_t* next_out = out.data() + produced;
    r = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    produced = out.size() - available_out;
  }
  // A stream that ends early, or is followed by stray bytes, is no valid entry.
  const bool ok = r == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0;
  BrotliDecoderDestroyInstance(state);
  if (!ok) return std::nullopt;
  out.resize(produced);
  return out;
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return brotli_decompress(it->second);
}

std::optional<Asset> AssetTable::resolve(std::string_view request_path) const {
  std::string path = percent_decode(request_path);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  // Tried in order: "docs" looks for /docs, /docs.html and /docs/index.html, then falls back to
  // the start page. An unknown path therefore yields /index.html, and nullopt is left for when
  // that cannot be served either.
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  for (const std::string& key : candidates) {
    auto bytes = get(key);
    if (!bytes) continue;
    Asset asset{key, std::move(*bytes), {}};
    // Typed by the key that matched, not by the request: "docs" served from /docs.html is
    // text/html.
    asset.content_type = content_type_for(asset.key, asset.bytes);
    return asset;
  }
  return std::nullopt;
}

std::vector<std::string_view> AssetTable::keys() const {
  std::vector<std::string_view> out;
  out.reserve(entries_.size());
  for (const auto& [k, v] : entries_) out.push_back(k);
  return out;
}

std::string_view content_type_for(std::string_view key, std::span<const std::uint8_t> bytes) {
  const size_t slash = key.rfind('/');
  // Only the last path segment is searched for a dot, so the one in "/v1.2/readme" is not taken
  // for an extension.
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const size_t dot = name.rfind('.');
  const std::string ext = dot == std::string_view::npos ? std::string() : ascii_lower(name.substr(dot + 1));
  auto starts = [&](std::string_view magic) {
    return bytes.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  if (ext == "ttf" || ext == "otf" || ext == "ttc") {
    using namespace std::string_view_literals;
    // The sv suffix keeps the zero bytes. As a plain C string the signature would end at its first
    // byte, and the empty text left would match every file.
    if (starts("\x00\x01\x00\x00"sv) || starts("true") || starts("OTTO")) return "application/font-sfnt";
    if (starts("ttcf")) return "font/collection";
    return "application/octet-stream";
  }
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},        {"htm", "text/html"},     {"js", "text/javascript"},    {"mjs", "text/javascript"},
      {"css", "text/css"},          {"svg", "image/svg+xml"}, {"json", "application/json"}, {"map", "application/json"},
      {"png", "image/png"},         {"jpg", "image/jpeg"},    {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
      {"webp", "image/webp"},       {"ico", "image/x-icon"},  {"woff", "font/woff"},        {"woff2", "font/woff2"},
      {"wasm", "application/wasm"}, {"txt", "text/plain"},
  };
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return "application/octet-stream";
}

}  // namespace korvane::shell
