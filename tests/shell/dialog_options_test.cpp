/*
 * Checks what is worked out before a native dialog opens. Extensions become glob patterns, the
 * page's JSON arguments become option structs or one exact error text, and a default path is
 * reduced to the folder to open in. The folder test works on real directories, since its answer
 * depends on what exists on disk.
 */
#include "shell/dialog_options.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace korvane::shell {
namespace {

TEST(DialogOptions, ExtensionFiltersIgnoreLetterCase) {
  EXPECT_EQ(extension_pattern("fft"), "*.[fF][fF][tT]");
  EXPECT_EQ(extension_pattern("TXT"), "*.[tT][xX][tT]");
  // A digit has no case, so it stays outside the brackets.
  EXPECT_EQ(extension_pattern("mp4"), "*.[mM][pP]4");
  EXPECT_EQ(extension_pattern("*"), "*");
  // A bare [ would open a set in a glob, so it is wrapped in a set of its own, [[], and matches
  // only itself.
  EXPECT_EQ(extension_pattern("a[b"), "*.[aA][[][bB]");
}

TEST(DialogOptions, OptionsAreReadAndBadOnesRefused) {
  auto open = parse_file_dialog_options(
      R"({"options":{"title":"Отваряне","multiple":true,"filters":[{"name":"FFT","extensions":["fft","FFT"]}],"defaultPath":"/data"}})");
  ASSERT_TRUE(open.ok()) << open.error();
  EXPECT_EQ(open->title, "Отваряне");
  EXPECT_TRUE(open->multiple);
  ASSERT_EQ(open->filters.size(), 1u);
  EXPECT_EQ(open->filters[0].extensions, (std::vector<std::string>{"fft", "FFT"}));
  EXPECT_EQ(open->default_path, "/data");
  // Leaving out `options` altogether is valid; only a value of the wrong shape is refused.
  EXPECT_TRUE(parse_file_dialog_options("{}").ok());

  struct Case {
    std::string_view json, error;
  } bad[] = {
      {"[1]", "the arguments must be an object"},
      {"{", "the arguments are not valid JSON"},
      {R"({"options":{"filters":{}}})", "`filters` must be an array"},
      {R"({"options":{"filters":[{"name":"x"}]}})", "a filter needs `extensions`"},
      {R"({"options":{"multiple":"yes"}})", "`multiple` must be a boolean"},
  };
  for (const Case& c : bad) EXPECT_EQ(parse_file_dialog_options(c.json).error(), c.error) << c.json;

  auto message = parse_message_dialog_options(R"({"message":"Грешка","kind":"error"})");
  ASSERT_TRUE(message.ok());
  EXPECT_EQ(message->kind, "error");
  EXPECT_EQ(parse_message_dialog_options(R"({"message":"x","kind":"loud"})").error(),
            "`kind` must be \"info\", \"warning\" or \"error\"");
  EXPECT_EQ(parse_message_dialog_options("{}").error(), "`message` is required");
}

TEST(DialogOptions, DialogsOpenInTheFolderOfTheirDefaultPathElseHome) {
  namespace fs = std::filesystem;
  // The Cyrillic name also takes a non-ASCII path through the lookup.
  const fs::path dir = fs::temp_directory_path() / "korvane-dialog-folder-test" / "Измервания";
  fs::create_directories(dir);
  // This file has to exist, so that a path to a present file and one to a file not yet written are
  // both tried; each gives the parent folder.
  std::ofstream(dir / "run.fft") << "x";
  const std::string home = "/home/engineer";
  struct Case {
    std::optional<std::string> path;
    std::string folder;
  } cases[] = {
      {(dir / "pump_Channel 1_RMS.png").string(), dir.string()},  // a new file in an existing folder
      {(dir / "run.fft").string(), dir.string()},
      {dir.string(), dir.string()},
      {(dir / "gone" / "a.png").string(), home},
      {"a.png", home},  // a bare name: not the program's working folder
      {"", home},
      {std::nullopt, home},
  };
  // An existing directory stands for itself. The folder "gone" is never created, so a path inside
  // it falls back to home instead of to the nearest existing ancestor.
  for (const Case& c : cases) EXPECT_EQ(dialog_folder(c.path, home), c.folder) << c.path.value_or("(none)");
  // The parent is removed, which takes both directory levels made above.
  fs::remove_all(dir.parent_path());
}

}  // namespace
}  // namespace korvane::shell
