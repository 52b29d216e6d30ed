// The application configuration, fixed at build time: identity, the one window, the page it shows
// (served from the embedded asset table) and the per-user folder named after the identifier.
// `build_app_config` assembles it on the start-up thread and fails when the asset table cannot
// serve the page document.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"
#include "shell/asset_table.h"

namespace korvane::shell {

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
};

struct WindowConfig {
  std::string label = "main";
  std::string title = "Korvane";
  int width = 800;  // inner size, logical pixels
  int height = 600;
  std::string page = "index.html";
  bool resizable = true;
  bool drop_files = true;  // drops go to the page as events, the view never opens them
};

struct AppConfig {
  std::string product_name = "Korvane";
  std::string version;  // "2.2.1"
  SemVer semver;
  std::string identifier = "com.tessmark.korvane";
  std::string package_name = "korvane";
  WindowConfig window;
  std::string asset_scheme = "korvane";  // pages are served as korvane://localhost/…
  std::shared_ptr<const AssetTable> assets;

  std::string page_url() const { return asset_scheme + "://localhost/" + window.page; }
  // The content security policy of every page file: the page loads, connects to and runs only
  // what its own scheme serves, and the images, fonts and workers it makes itself (data: and
  // blob: URLs); styles may stand inline (the charts' tooltips set them in their markup), and
  // scripts may make functions from text (the 3D charts build their size expressions so).
  std::string content_security_policy() const;
};

Result<SemVer> parse_semver(std::string_view text);

// `version` is the build's version text; `assets` the embedded table.
Result<AppConfig> build_app_config(std::string_view version, std::shared_ptr<const AssetTable> assets);

}  // namespace korvane::shell
