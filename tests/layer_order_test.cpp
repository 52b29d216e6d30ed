// The back end's layers include downwards only: core below everything; the readers, the analysis
// and the recorder on core; the command layer on those; the desktop shell on top. A source file
// that includes a header of a layer above its own fails here, named with its line.
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// "file:line includes x/y.h" for every include of a folder in `forbidden` below `dir`.
std::vector<std::string> wrong_way_includes(const fs::path& dir, const std::set<std::string>& forbidden) {
  static const std::regex include(R"re(^\s*#\s*include\s*"(([A-Za-z0-9_]+)/[^"]*)")re");
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (std::regex_search(line, m, include) && forbidden.contains(m[2].str()))
        found.push_back(fs::relative(entry.path(), dir).string() + ":" + std::to_string(number) + " includes " +
                        m[1].str());
    }
  }
  return found;
}

TEST(LayerOrder, BackEndIncludesPointDownwards) {
  const fs::path src = fs::path(KORVANE_SOURCE_DIR) / "src";
  struct Layer {
    std::string dir;
    std::set<std::string> above;
  };
  const Layer layers[] = {
      {"core", {"readers", "analysis", "recorder", "commands", "shell"}},
      {"readers", {"commands", "shell"}},
      {"analysis", {"commands", "shell"}},
      {"recorder", {"commands", "shell"}},
      {"commands", {"shell"}},
  };
  for (const Layer& layer : layers) {
    ASSERT_TRUE(fs::is_directory(src / layer.dir)) << (src / layer.dir);
    EXPECT_EQ(wrong_way_includes(src / layer.dir, layer.above), std::vector<std::string>{}) << layer.dir;
  }
}

TEST(LayerOrder, FindsAWrongWayInclude) {
  testing::TempDir dir;
  fs::create_directories(dir.path() / "asa");
  dir.write("asa/stage.h", "#pragma once\n#include \"core/result.h\"\n  #  include \"commands/request.h\"\n");
  dir.write("asa/notes.txt", "#include \"commands/request.h\"\n");
  EXPECT_EQ(wrong_way_includes(dir.path(), {"commands"}),
            std::vector<std::string>{"asa/stage.h:3 includes commands/request.h"});
}

}  // namespace
}  // namespace korvane
