/*
 * Pins how path text is taken apart and put together, in two ways that differ on purpose.
 * path_name, with_extension and parent_folder look for the final name and pass over a trailing "/"
 * or "/.", so "a/b.wav/." is named "b.wav". path_entry and entry_folder cut strictly after the
 * last slash, so "new/." has the entry ".".
 */
#include "core/path_name.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// When name is nullptr, path_name must return nothing and stem and extension are not looked at;
// the parent is still checked. An empty extension differs from none: "name." has an empty one,
// ".bashrc" has none.
struct Case {
  const char* path;
  const char* name;  // nullptr: no final name
  const char* stem;
  const char* extension;  // nullptr: none
  const char* replaced;   // with_extension(path, "csv")
  const char* parent;
};

TEST(PathName, SplitsTheFinalComponent) {
  // The last dot splits the name unless it is the first character, so "..x" has the stem "." and
  // becomes "..csv". Replacing drops what trails the name but keeps the folder text as written:
  // "a//b.wav/" gives "a//b.csv", although its parent is "a".
  const Case cases[] = {
      {"/runs/Run7.wav", "Run7.wav", "Run7", "wav", "/runs/Run7.csv", "/runs"},
      {"Run7.wav", "Run7.wav", "Run7", "wav", "Run7.csv", "."},
      {"/Run7", "Run7", "Run7", nullptr, "/Run7.csv", "/"},
      {"a/b.tar.gz", "b.tar.gz", "b.tar", "gz", "a/b.tar.csv", "a"},
      {"a/.bashrc", ".bashrc", ".bashrc", nullptr, "a/.bashrc.csv", "a"},
      {"a/..x", "..x", ".", "x", "a/..csv", "a"},
      {"a/name.", "name.", "name", "", "a/name.csv", "a"},
      {"a//b.wav/", "b.wav", "b", "wav", "a//b.csv", "a"},
      {"a/b.wav/.", "b.wav", "b", "wav", "a/b.csv", "a"},
      {"./b.wav", "b.wav", "b", "wav", "./b.csv", "."},
      {"", nullptr, nullptr, nullptr, nullptr, "."},
      {"/", nullptr, nullptr, nullptr, nullptr, "/"},
      {".", nullptr, nullptr, nullptr, nullptr, "."},
      {"a/..", nullptr, nullptr, nullptr, nullptr, "a/.."},
  };
  for (const Case& c : cases) {
    const auto p = path_name(c.path);
    ASSERT_EQ(p.has_value(), c.name != nullptr) << c.path;
    if (p) {
      EXPECT_EQ(p->name, c.name) << c.path;
      EXPECT_EQ(p->stem, c.stem) << c.path;
      ASSERT_EQ(p->extension.has_value(), c.extension != nullptr) << c.path;
      if (c.extension) {
        EXPECT_EQ(*p->extension, c.extension) << c.path;
      }
    }
    const auto replaced = with_extension(c.path, "csv");
    ASSERT_EQ(replaced.has_value(), c.replaced != nullptr) << c.path;
    if (replaced) {
      EXPECT_EQ(*replaced, c.replaced) << c.path;
    }
    EXPECT_EQ(parent_folder(c.path), c.parent) << c.path;
  }
  EXPECT_EQ(join_path("/", "x.csv"), "/x.csv");
  EXPECT_EQ(join_path("runs", "x.csv"), "runs/x.csv");
}

// The entry that the system makes or renames for a path is the text after its last "/", even
// where that is "." or nothing: a save to "new/." works in "new/", never beside "new".
TEST(PathName, EntryAtTheLastSlash) {
  // Folder and entry joined give back the path, character for character. The folder to open is the
  // same text, except that an empty one becomes ".", since an empty path names no folder.
  struct EntryCase {
    const char* path;
    const char* folder;
    const char* entry;
    const char* opened;  // entry_folder
  };
  const EntryCase cases[] = {
      {"/runs/Run7.csv", "/runs/", "Run7.csv", "/runs/"},
      {"Run7.csv", "", "Run7.csv", "."},
      {"/Run7.csv", "/", "Run7.csv", "/"},
      {"a//b.csv", "a//", "b.csv", "a//"},
      {"new/.", "new/", ".", "new/"},
      {"a/..", "a/", "..", "a/"},
      {"a/b/", "a/b/", "", "a/b/"},
      {"", "", "", "."},
  };
  for (const EntryCase& c : cases) {
    const PathEntry e = path_entry(c.path);
    EXPECT_EQ(e.folder, c.folder) << c.path;
    EXPECT_EQ(e.entry, c.entry) << c.path;
    EXPECT_EQ(entry_folder(c.path), c.opened) << c.path;
  }
  // The length is given because a view made from the literal alone would end at the NUL.
  EXPECT_TRUE(path_has_nul(std::string_view("a\0b", 3)));
  EXPECT_FALSE(path_has_nul("a/b"));
}

}  // namespace
}  // namespace korvane
