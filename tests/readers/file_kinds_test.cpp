#include "readers/file_kinds.h"

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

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

// The page's routing (the `case 'ext':` labels of open_route and the route each returns: its
// command, else its kind) is the table's page route column, extension for extension.
TEST(FileKinds, PageRoutingMatchesTheTable) {
  std::ifstream in(KORVANE_SOURCE_DIR "/ui/src/views/open_routing.ts");
  ASSERT_TRUE(in) << "ui/src/views/open_routing.ts";
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  const std::size_t begin = source.find("export function open_route(");
  ASSERT_NE(begin, std::string::npos);
  const std::size_t end = source.find("\n}\n", begin);
  ASSERT_NE(end, std::string::npos);
  std::istringstream body(source.substr(begin, end - begin));

  const std::regex case_label(R"(^\s*case '([^']*)':\s*$)");
  const std::regex kind(R"(kind: '([^']*)')");
  const std::regex command(R"(command: '([^']*)')");
  std::map<std::string, std::string> page;
  std::vector<std::string> pending;
  for (std::string line; std::getline(body, line);) {
    std::smatch m;
    if (std::regex_match(line, m, case_label)) {
      pending.push_back(m[1]);
    } else if (line.find("default:") != std::string::npos) {
      pending.clear();
    } else if (line.find("return {") != std::string::npos && !pending.empty()) {
      std::string route;
      if (std::regex_search(line, m, command) || std::regex_search(line, m, kind)) route = m[1];
      for (const std::string& ext : pending) page[ext] = route;
      pending.clear();
    }
  }
  std::map<std::string, std::string> table;
  for (const FileKindRow& row : kFileKinds) table[std::string(row.extension)] = std::string(row.page_route);
  EXPECT_EQ(page, table);
}

}  // namespace
}  // namespace korvane::readers
