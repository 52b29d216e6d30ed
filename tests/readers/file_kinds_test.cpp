#include "readers/file_kinds.h"

#include <array>
#include <cstdio>
#include <string>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "fixtures/json_equal.h"

namespace korvane::readers {
namespace {

TEST(FileKinds, ExtensionRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"/m/a.FFT", "fft"},
      {"a.Csv", "csv"},
      {"a.tar.XLS", "xls"},
      {"noext", ""},
      {"dir.d/noext", ""},
      {".rec", ""},
      {"data.", ""},
      {"x.atfx/", "atfx"},
      {"x.\xC3\x84"
       "Ft",
       "\xC3\x84"
       "ft"},           // only A to Z are folded
      {"x.f\xFF", ""},  // not valid text
      {"..", ""},
  };
  for (const auto& [path, ext] : cases) EXPECT_EQ(file_extension(path), ext) << path;
}

TEST(FileKinds, EveryRowHasItsKind) {
  for (const FileKindRow& row : kFileKinds) EXPECT_EQ(file_kind_of_extension(row.extension), row.kind) << row.extension;
  EXPECT_EQ(file_kind_of_extension(""), std::nullopt);
  EXPECT_EQ(file_kind_of_extension("FFT"), std::nullopt);  // the table holds lower case only
  EXPECT_EQ(file_kind_of_extension("xls"), std::nullopt);
}

// The table as korvane-invoke prints it for the page tests, which check the page's opening of a
// file of each extension against it.
TEST(FileKinds, KorvaneInvokePrintsTheTable) {
  std::string expected = "[";
  for (const FileKindRow& row : kFileKinds) {
    if (expected.size() > 1) expected += ',';
    expected +=
        "{\"extension\":\"" + std::string(row.extension) + "\",\"pageRoute\":\"" + std::string(row.page_route) + "\"}";
  }
  expected += "]";
  FILE* p = popen(KORVANE_INVOKE_PATH " --file-kinds", "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  std::array<char, 4096> buf{};
  for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
  EXPECT_EQ(WEXITSTATUS(pclose(p)), 0);
  ASSERT_TRUE(out.ends_with('\n'));
  EXPECT_TRUE(testing::json_equal(expected, out.substr(0, out.size() - 1)));
}

}  // namespace
}  // namespace korvane::readers
