// The page's typed command map (ui/src/shell/commands.ts) names only commands of the program's
// command table: a command renamed on either side fails here as well as in the page's type check.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/command_table.h"

namespace korvane::commands {
namespace {

// The entries of `export interface PageCommands { … }`: one "  name: {" line each.
std::vector<std::string> page_command_names() {
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/ui/src/shell/commands.ts");
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  const auto begin = source.find("export interface PageCommands {\n");
  const auto end = source.find("\n}\n", begin);
  if (begin == std::string::npos || end == std::string::npos) return {};
  const std::string body = source.substr(begin, end - begin);
  const std::regex entry(R"(\n  ([a-z][a-z0-9_]*): \{)");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), entry); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1].str());
  return names;
}

TEST(PageCommands, EveryCommandOfThePageIsInTheCommandTable) {
  const auto names = page_command_names();
  ASSERT_GE(names.size(), 19u) << "the entries of PageCommands were not found";
  std::set<std::string> table;
  for (const auto& e : command_table()) table.emplace(e.name);
  std::set<std::string> seen;
  for (const auto& name : names) {
    EXPECT_TRUE(table.count(name)) << name << " is not a command of the command table";
    EXPECT_TRUE(seen.insert(name).second) << name << " is listed twice";
  }
}

}  // namespace
}  // namespace korvane::commands
