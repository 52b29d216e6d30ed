/*
 * Checks the table that serves the packed page files from memory: lookup by key, the resolving of
 * request paths, and what happens to damaged streams. PageFixture writes a small page build to
 * disk, packs it with the build tool and makes a table from the result, so packing and unpacking
 * are tested together. The last test fills its tables by hand in order to include broken streams.
 */
#include "shell/asset_table.h"

#include <gtest/gtest.h>

#include "asset_pack.h"
#include "fixtures/temp_dir.h"

namespace korvane::shell {
namespace {

using testing::TempDir;

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// A page build written by code: the document, a script, a style sheet, a TrueType font's first
// bytes, and the two fallbacks the lookup tries (path + ".html", path + "/index.html").
struct PageFixture {
  TempDir dir;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  tools::PackedAssets packed;
  std::vector<AssetEntry> entries;
  // Views into packed.digests, so packed must be filled first and stay unchanged while they are in
  // use.
  std::vector<std::string_view> digests;
  std::unique_ptr<AssetTable> table;

  PageFixture() {
    std::vector<std::uint8_t> font = {0x00, 0x01, 0x00, 0x00, 0x00, 0x0b, 0x00, 0x80};
    // The values repeat after 251 bytes, which gives the compressor something to shorten; the size
    // check on the font depends on that.
    for (int i = 0; i < 4000; ++i) font.push_back(static_cast<std::uint8_t>(i * 7919 % 251));
    files = {{"index.html", bytes_of("<!doctype html><div id=\"root\"></div>")},
             {"assets/index-a1.js", bytes_of("export const answer = 42;\n")},
             {"assets/index-b2.css", bytes_of("body{margin:0}")},
             {"assets/NotoSans-Bold-x.ttf", font},
             {"about.html", bytes_of("<p>about</p>")},
             {"docs/index.html", bytes_of("<p>docs</p>")}};
    for (auto& [name, content] : files) {
      std::filesystem::create_directories((dir.path() / name).parent_path());
      dir.write(name, content);
    }
    auto result = tools::pack_assets(dir.path().string());
    EXPECT_TRUE(result.ok()) << result.error();
    packed = std::move(result).value();
    for (const auto& e : packed.entries) entries.push_back(AssetEntry{e.key, e.stored});
    for (const auto& d : packed.digests) digests.push_back(d);
    table = std::make_unique<AssetTable>(entries, digests);
  }
};

TEST(AssetTable, EveryFileComesBackByteIdenticalAndCompressed) {
  PageFixture page;
  ASSERT_EQ(page.table->keys().size(), page.files.size());
  for (const auto& [name, content] : page.files) {
    // Keys start with a slash, the file names in the fixture do not.
    auto got = page.table->get("/" + name);
    ASSERT_TRUE(got) << name;
    EXPECT_EQ(*got, content) << name;
  }
  // The font is stored compressed, not as it is.
  for (const auto& e : page.packed.entries) {
    if (e.key.ends_with(".ttf")) {
      EXPECT_LT(e.stored.size(), e.file_size);
    }
  }
  ASSERT_EQ(page.table->script_digests().size(), 1u);
  // The digest is taken over the script's original bytes, not the compressed ones, and the style
  // sheet adds none.
  EXPECT_EQ(page.table->script_digests()[0], tools::script_digest(page.files[1].second));
}

// A path is percent-decoded, tried as a key, then with the two endings, and at last answered with
// the front document, so /recorder gives a page and not an error. /docs/ would become
// /docs//index.html, which is no key, so it ends at the front document as well.
TEST(AssetTable, ResolvesRequestPathsInTheLookupOrder) {
  PageFixture page;
  struct Case {
    std::string_view request, key, type;
  } cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/recorder", "/index.html", "text/html"},
      {"/assets/index-a1.js", "/assets/index-a1.js", "text/javascript"},
      {"/assets/index%2Da1.js", "/assets/index-a1.js", "text/javascript"},
      {"/assets/index-b2.css", "/assets/index-b2.css", "text/css"},
      {"/assets/NotoSans-Bold-x.ttf", "/assets/NotoSans-Bold-x.ttf", "application/font-sfnt"},
      {"/about", "/about.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/docs/", "/index.html", "text/html"},
  };
  for (const Case& c : cases) {
    auto asset = page.table->resolve(c.request);
    ASSERT_TRUE(asset) << c.request;
    EXPECT_EQ(asset->key, c.key) << c.request;
    EXPECT_EQ(asset->content_type, c.type) << c.request;
  }
  auto font = page.table->resolve("/assets/NotoSans-Bold-x.ttf");
  ASSERT_GE(font->bytes.size(), 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(font->bytes.begin(), font->bytes.begin() + 4),
            (std::vector<std::uint8_t>{0x00, 0x01, 0x00, 0x00}));
}

TEST(AssetTable, ABrokenStreamCountsAsMissing) {
  auto index = tools::brotli_compress(bytes_of("<p>index</p>"));
  ASSERT_TRUE(index.ok());
  const std::vector<std::uint8_t> junk = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x11};
  std::vector<std::uint8_t> truncated = *index;
  // Half a stream begins correctly but has no end; it must be refused as a whole, without partial
  // content.
  truncated.resize(truncated.size() / 2);
  const AssetEntry entries[] = {{"/index.html", *index}, {"/junk.js", junk}, {"/cut.js", truncated}};
  AssetTable table(entries, {});
  EXPECT_FALSE(table.get("/junk.js"));
  EXPECT_FALSE(table.get("/cut.js"));
  // The key exists but its content cannot be unpacked, so the lookup goes on to the front
  // document.
  EXPECT_EQ(table.resolve("/junk.js")->key, "/index.html");

  const AssetEntry no_document[] = {{"/junk.js", junk}};
  // With no front document to fall back on, the result is empty.
  EXPECT_FALSE(AssetTable(no_document, {}).resolve("/"));
}

}  // namespace
}  // namespace korvane::shell
