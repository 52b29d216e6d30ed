// korvane-invoke as scripts and the page tests use it: exit codes, stdout/stderr, JSON lines.
#include <array>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"

namespace {

struct ProcessRun {
  int status;
  std::string out;
};

ProcessRun run(const std::string& command) {
  ProcessRun r{0, {}};
  FILE* p = popen(command.c_str(), "r");
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  r.status = WEXITSTATUS(pclose(p));
  return r;
}

const std::string kTool = KORVANE_INVOKE_PATH;

TEST(KorvaneInvoke, OneShotSuccessAndFailure) {
  korvane::testing::TempDir dir;
  ProcessRun ok = run(kTool + " save_chart_image '{\"filePath\":\"" + dir.file("a.png") + "\",\"bytes\":[65]}' 2>/dev/null");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "null\n");
  ProcessRun bad = run(kTool + " Save_chart_image 2>&1 >/dev/null");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "Command Save_chart_image not found\n");
  EXPECT_EQ(run(kTool + " 2>/dev/null").status, 2);
}

TEST(KorvaneInvoke, StdioLinesAndStartupFile) {
  ProcessRun r = run("printf '%s\\n' '{\"id\":1,\"cmd\":\"get_startup_file_path\"}' "
              "'{\"id\":\"b\",\"cmd\":\"nope\",\"args\":{}}' "
              "'{\"id\":3,\"cmd\":\"save_chart_image\",\"args\":{\"filePath\":1,\"bytes\":[]}}' | " +
              kTool + " --stdio --flag /data/x.FFT");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "{\"id\":1,\"ok\":true,\"value\":\"/data/x.FFT\"}\n"
            "{\"id\":\"b\",\"ok\":false,\"error\":\"Command nope not found\"}\n"
            "{\"id\":3,\"ok\":false,\"error\":\"invalid args `filePath` for command `save_chart_image`: invalid type: "
            "integer `1`, expected a string\"}\n");
}

}  // namespace
