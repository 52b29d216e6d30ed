/*
 * Checks the two gates on what the page may ask of the shell. admit_service admits a command by
 * its exact key, the window's name and whether the page is the embedded one; the opener adds a
 * test of the URL itself against patterns. Both refuse with a text that names what was refused,
 * and these texts are compared whole.
 */
#include "shell/permissions.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace korvane::shell {
namespace {

TEST(Permissions, GrantsWhatThePageUsesToTheMainWindowOfTheEmbeddedPage) {
  for (std::string_view key :
       {"plugin:app|version", "plugin:app|name", "plugin:dialog|open", "plugin:dialog|save", "plugin:dialog|message",
        "plugin:event|listen", "plugin:event|unlisten", "plugin:opener|open_url"})
    EXPECT_TRUE(admit_service(key, "main", true).ok()) << key;

  const auto table = allowed_commands();
  // is_sorted accepts equal neighbours, so this proves the order of the keys, not that they are
  // unique.
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                             [](const AllowedCommand& a, const AllowedCommand& b) { return a.key < b.key; }));
}

TEST(Permissions, RefusesEverythingElseNamingTheCommand) {
  struct Case {
    std::string_view key, window;
    bool embedded;
  } cases[] = {
      {"plugin:window|set_title", "main", true}, {"plugin:window-state|save_window_state", "main", true},
      {"plugin:opener|open_path", "main", true}, {"plugin:app|Version", "main", true},
      {"plugin:app|version", "other", true},     {"plugin:app|version", "main", false},
  };
  // "plugin:app|Version" fails on letter case alone. The last two rows use an admitted key, so
  // they fail only on the window and on the page's origin.
  for (const Case& c : cases) {
    auto r = admit_service(c.key, c.window, c.embedded);
    ASSERT_FALSE(r.ok()) << c.key;
    EXPECT_EQ(r.error(), std::string(c.key) + " not allowed on window \"" + std::string(c.window) + "\"");
  }
}

TEST(Permissions, OpenerScopeAdmitsTheFourUrlPatternsOnly) {
  struct Case {
    std::string_view url;
    bool allowed;
  } cases[] = {
      {"https://example.com/manual", true},
      {"http://example.com", true},
      {"HTTPS://example.com", true},
      {"mailto:service@tessmark.bg", true},
      {"tel:+35921234567", true},
      {"file:///etc/passwd", false},
      {"FILE:///home/user/run.fft", false},
      {"file://server/share/x", false},
      {"javascript:alert(1)", false},
      {"https:example.com", false},
      {"ftp://example.com", false},
      {" https://example.com", false},
      {"https://example.com/a b", false},
      {"https://exa\nmple.com", false},
      {"/etc/passwd", false},
      {"", false},
  };
  // Letter case in the scheme changes nothing: HTTPS passes and FILE is refused. A space or line
  // break refuses a URL that would otherwise match, and "https:example.com" fails for want of the
  // slashes.
  for (const Case& c : cases) EXPECT_EQ(url_in_opener_scope(c.url), c.allowed) << c.url;
  EXPECT_EQ(check_opener_url("file:///etc/passwd").error(),
            "plugin:opener|open_url: the URL file:///etc/passwd is outside the opener's scope");
}

TEST(Permissions, GlobStarMatchesAnyRun) {
  EXPECT_TRUE(glob_match("a*c*e", "abcde"));
  // A star may also match an empty run.
  EXPECT_TRUE(glob_match("a*", "a"));
  // The pattern must cover the whole text: after "c" matches, the "d" is left over.
  EXPECT_FALSE(glob_match("a*c", "abcd"));
  EXPECT_TRUE(glob_match("*", ""));
}

}  // namespace
}  // namespace korvane::shell
