/*
 * Checks when the shell turns to CPU painting: choose_page_painting sets an environment variable
 * to "1" if the given folder has no render node and the variable is not already set. The variable
 * belongs to the whole process, so the fixture clears it before each test and restores it
 * afterwards. page_painting_chosen_here tells a value set by the shell from one that was there
 * before.
 */
#include "shell/page_painting.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"

namespace korvane::shell {
namespace {

using korvane::testing::TempDir;

// The painting variable as it was before the test, put back after it.
class PagePainting : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string before the unsetenv below, which may invalidate the pointer getenv
    // returned.
    if (const char* v = std::getenv(kCpuPaintingVariable)) saved_ = v;
    unsetenv(kCpuPaintingVariable);
  }
  void TearDown() override {
    if (saved_)
      setenv(kCpuPaintingVariable, saved_->c_str(), 1);
    else
      unsetenv(kCpuPaintingVariable);
  }
  static std::optional<std::string> variable() {
    const char* v = std::getenv(kCpuPaintingVariable);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(PagePainting, CpuPaintingOnlyWithoutARenderNode) {
  struct Case {
    const char* name;
    std::vector<const char*> entries;  // files in the DRM folder; nullptr: no folder at all
    bool render_node;
  };
  const Case cases[] = {
      {"no folder", {nullptr}, false},
      {"empty folder", {}, false},
      {"display card only", {"card0", "by-path"}, false},
      {"render node", {"card0", "renderD128"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string dri = dir.file("dri");
    // A single nullptr means a folder that does not exist; an empty list has size 0 and takes the
    // other branch, which makes an empty folder.
    if (c.entries.size() == 1 && !c.entries[0]) {
      dri = dir.file("missing");
    } else {
      std::filesystem::create_directory(dri);
      for (const char* e : c.entries) dir.write(std::string("dri/") + e, "");
    }
    EXPECT_EQ(has_render_node(dri), c.render_node);
    // The case before may have left "1" behind, which would now pass for the environment's own
    // choice and be kept.
    unsetenv(kCpuPaintingVariable);
    choose_page_painting(dri);
    EXPECT_EQ(variable(), c.render_node ? std::nullopt : std::optional<std::string>("1"));
    EXPECT_EQ(page_painting_chosen_here(), !c.render_node);
  }
}

TEST_F(PagePainting, TheEnvironmentsOwnChoiceIsKept) {
  TempDir dir;
  setenv(kCpuPaintingVariable, "0", 1);
  choose_page_painting(dir.file("missing"));
  // The missing folder alone would have led to "1", so "0" shows that the existing value wins.
  EXPECT_EQ(variable(), "0");
  EXPECT_FALSE(page_painting_chosen_here());
}

}  // namespace
}  // namespace korvane::shell
