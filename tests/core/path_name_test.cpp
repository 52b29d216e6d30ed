#include "core/path_name.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

struct Case {
  const char* path;
  const char* name;  // nullptr: no final name
  const char* stem;
  const char* extension;  // nullptr: none
  const char* replaced;   // with_extension(path, "csv")
  const char* parent;
};

TEST(PathName, SplitsTheFinalComponent) {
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

}  // namespace
}  // namespace korvane
