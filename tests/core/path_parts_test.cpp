/*
 * Checks the path helpers that find a name, extension or parent, swap an extension, join two
 * parts, and make a key for comparing paths. The tables use optionals because an empty answer and
 * no answer mean different things: "data." has an empty extension, "data" has none.
 */
#include "core/path_parts.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(PathParts, FileNameAndExtension) {
  struct Case {
    const char* path;
    std::optional<std::string_view> name;
    std::optional<std::string_view> extension;
  };
  const Case cases[] = {
      {"/m/RUN1.ATFX", "RUN1.ATFX", "ATFX"},
      {"archive.tar.rec", "archive.tar.rec", "rec"},
      {"dir/.rec", ".rec", std::nullopt},
      {"data", "data", std::nullopt},
      {"data.", "data.", ""},
      {"dir/run.rec/", "run.rec", "rec"},
      {"dir/run.rec/.", "run.rec", "rec"},
      {"dir/..", std::nullopt, std::nullopt},
      {"/", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_file_name(c.path), c.name) << c.path;
    EXPECT_EQ(path_extension(c.path), c.extension) << c.path;
  }
  // The byte 0xFF occurs in no valid UTF-8, and such a name gives empty text.
  EXPECT_EQ(path_file_name_text("dir/bad\xFF.rec"), "");
}

TEST(PathParts, ReplaceExtensionParentAndJoin) {
  EXPECT_EQ(path_with_extension("C:\\m\\run.atfx", "dat"), "C:\\m\\run.dat");
  EXPECT_EQ(path_with_extension("C:\\m\\run", "dat"), "C:\\m\\run.dat");
  EXPECT_EQ(path_with_extension("/m/RUN1.REC", "atfx"), "/m/RUN1.atfx");
  EXPECT_EQ(path_with_extension("/m/archive.tar.rec", "dat"), "/m/archive.tar.dat");
  // A leading dot starts no extension, so the new one is appended, not swapped in.
  EXPECT_EQ(path_with_extension("/m/.rec", "dat"), "/m/.rec.dat");
  EXPECT_EQ(path_parent("dir/run.atfx"), "dir");
  // A bare name has an empty parent, while the root has none at all.
  EXPECT_EQ(path_parent("run.atfx"), "");
  EXPECT_EQ(path_parent("/run.atfx"), "/");
  EXPECT_EQ(path_parent("/"), std::nullopt);
  EXPECT_EQ(path_join("", "x.dat"), "x.dat");
  EXPECT_EQ(path_join("dir", "x.dat"), "dir/x.dat");
  EXPECT_EQ(path_join("/", "x.dat"), "/x.dat");
  // An absolute second part replaces the folder.
  EXPECT_EQ(path_join("dir", "/abs/x.dat"), "/abs/x.dat");
  EXPECT_EQ(path_compare_key("a//./b/"), path_compare_key("a/b"));
  EXPECT_EQ(path_compare_key("/a/./b"), "/a/b");
  // Doubled slashes, inner "." parts and a trailing slash do not count in the key, but a leading
  // "./" does.
  EXPECT_NE(path_compare_key("./a"), path_compare_key("a"));
}

}  // namespace
}  // namespace korvane
