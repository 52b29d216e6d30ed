/*
 * Pins down what callers of the asset packer rely on: script_digest gives a script's SHA-256 in
 * the quoted form a Content-Security-Policy takes, and pack_assets fails with a message naming the
 * build folder.
 */
#include "asset_pack.h"

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"

namespace korvane::tools {
namespace {

TEST(AssetPack, ScriptDigestIsQuotedBase64Sha256) {
  const std::string abc = "abc";
  EXPECT_EQ(script_digest(std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size())),
            "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // An empty span is valid input and gives the digest of zero bytes.
  EXPECT_EQ(script_digest({}), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(AssetPack, AMissingOrIncompletePageBuildIsAClearError) {
  testing::TempDir dir;
  auto missing = pack_assets(dir.file("dist"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "the page build " + dir.file("dist") + " is missing: build the page first (cd ui && npm run build)");
  // With one file present, only index.html is lacking.
  dir.write("app.js", "1");
  auto no_index = pack_assets(dir.path().string());
  ASSERT_FALSE(no_index.ok());
  EXPECT_EQ(no_index.error(), "the page build " + dir.path().string() + " has no index.html");
}

}  // namespace
}  // namespace korvane::tools
