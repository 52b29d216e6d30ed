// embed_assets PAGE_DIR BLOB_OUT SOURCE_OUT: the build step that turns the page build into the
// program's embedded asset table (see asset_pack.h).
#include <cstdio>

#include "asset_pack.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: embed_assets PAGE_DIR BLOB_OUT SOURCE_OUT\n");
    return 2;
  }
  auto packed = korvane::tools::pack_assets(argv[1]);
  if (!packed.ok()) {
    std::fprintf(stderr, "embed_assets: %s\n", packed.error().c_str());
    return 1;
  }
  auto written = korvane::tools::write_asset_sources(*packed, argv[2], argv[3]);
  if (!written.ok()) {
    std::fprintf(stderr, "embed_assets: %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
