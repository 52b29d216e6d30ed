/*
 * Parses the version text, composes the content security policy and assembles the start-up
 * configuration. build_app_config succeeds only once the version has parsed and the asset table
 * has delivered the window's page.
 */
#include "shell/app_config.h"

#include <charconv>

namespace korvane::shell {

Result<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  unsigned* parts[] = {&v.major, &v.minor, &v.patch};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (p == end || *p != '.') return fail("invalid version \"" + std::string(text) + "\"");
      ++p;
    }
    // Takes exactly three dotted numbers: "2.2.1" passes, "2.2" fails at the missing dot and
    // "2.2.1-rc" at the final end check. from_chars skips no spaces and reports a number too large
    // for unsigned through `ec`.
    auto [next, ec] = std::from_chars(p, end, *parts[i]);
    if (ec != std::errc() || next == p) return fail("invalid version \"" + std::string(text) + "\"");
    p = next;
  }
  if (p != end) return fail("invalid version \"" + std::string(text) + "\"");
  return v;
}

std::string AppConfig::content_security_policy() const {
  const std::string own = asset_scheme + ":";
  return "default-src 'none'; script-src " + own + " 'unsafe-eval'; style-src " + own + " 'unsafe-inline'; img-src " +
         own + " data: blob:; font-src " + own + " data:; connect-src " + own + " data: blob:; worker-src " + own +
         " blob:; child-src " + own + " blob:; media-src " + own +
         " data: blob:; object-src 'none'; frame-src "
         "'none'; base-uri 'none'; form-action 'none'";
}

Result<AppConfig> build_app_config(std::string_view version, std::shared_ptr<const AssetTable> assets) {
  AppConfig config;
  config.version = std::string(version);
  KORVANE_TRY(config.semver, parse_semver(version));
  if (!assets) return fail("no embedded asset table");
  // get also decompresses the page, so a damaged entry fails here just like a missing one.
  if (!assets->get("/" + config.window.page)) return fail("the embedded assets hold no " + config.window.page);
  config.assets = std::move(assets);
  return config;
}

}  // namespace korvane::shell
