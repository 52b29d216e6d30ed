// korvane-invoke as scripts and the page tests use it: exit codes, stdout/stderr, JSON lines.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/json_equal.h"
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

// Runs the tool on the lines given, one per input line; `status_after` runs its output into that
// command and gives the tool's exit status instead of its output.
ProcessRun stdio(const std::vector<std::string>& lines, const std::string& status_after = "") {
  korvane::testing::TempDir dir;
  std::string input;
  for (const std::string& l : lines) input += l + "\n";
  const std::string tool = kTool + " --stdio < " + dir.write("in.jsonl", input);
  if (status_after.empty()) return run(tool);
  return run("{ { " + tool + "; echo $? >&3; } | " + status_after + "; } 3>&1");
}

TEST(KorvaneInvoke, StdioAnswersEveryLineOnceWithJson) {
  const std::string save = R"("cmd":"save_chart_image","args":{"filePath":1,"bytes":[]})";
  struct Case {
    std::string line;
    std::string reply;
  };
  const Case cases[] = {
      {R"({"id":2})", R"({"id":2,"ok":false,"error":"malformed request: `cmd` must be a string"})"},
      {R"({"id":3,"cmd":5})", R"({"id":3,"ok":false,"error":"malformed request: `cmd` must be a string"})"},
      {R"({"id":foo,"cmd":"get_startup_file_path"})",
       R"({"id":null,"ok":false,"error":"malformed request: expected an object {cmd, args}"})"},
      {R"({"id":{"n": [4]},"cmd":"get_startup_file_path"} and more)",
       R"({"id":{"n":[4]},"ok":false,"error":"malformed request: text after the request object"})"},
      {R"([{"id":5}])", R"({"id":null,"ok":false,"error":"malformed request: expected an object {cmd, args}"})"},
      {"", R"({"id":null,"ok":false,"error":"malformed request: expected an object {cmd, args}"})"},
      {R"({"id":6,"cmd":"get_startup_file_path",})",
       R"({"id":6,"ok":false,"error":"malformed request: expected an object {cmd, args}"})"},
      {R"({"id":"c","closeChannel":3})", R"({"id":"c","ok":true,"value":null})"},
      {R"({"id":7,"closeChannel":-1})",
       R"({"id":7,"ok":false,"error":"malformed request: `closeChannel` must be a channel number"})"},
      {R"({"id":[8],)" + save + "}",
       R"({"id":[8],"ok":false,"error":"invalid args `filePath` for command `save_chart_image`: invalid type: )"
       R"(integer `1`, expected a string"})"},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(c.line);
  const ProcessRun r = stdio(lines);
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> replies;
  for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
    replies.push_back(r.out.substr(at, end - at));
  ASSERT_EQ(replies.size(), std::size(cases)) << r.out;
  for (std::size_t i = 0; i < replies.size(); ++i)
    EXPECT_TRUE(korvane::testing::json_equal(cases[i].reply, replies[i])) << cases[i].line;
}

TEST(KorvaneInvoke, ClosedOutputEndsTheToolWithoutASignal) {
  // The reader takes one line and goes; the tool's next write finds the pipe closed.
  const std::vector<std::string> lines(20000, R"({"id":1,"cmd":"get_startup_file_path"})");
  const ProcessRun r = stdio(lines, "head -c 1 >/dev/null");
  EXPECT_EQ(r.out, "0\n");
}

#if !defined(__SANITIZE_ADDRESS__)
// A real allocation limit (a sanitizer's shadow memory does not fit under one): a 4 GiB line
// is refused with the reader's message, not the end of the process.
TEST(KorvaneInvoke, LineLongerThanTheMemoryLimitIsRefused) {
  korvane::testing::TempDir dir;
  const std::string path = dir.sparse("zeros.csv", std::uint64_t{4} << 30);
  if (path.empty()) GTEST_SKIP() << "no sparse files here";
  const ProcessRun r = run("ulimit -v 300000; " + kTool + " read_fft_csv '{\"filePath\":\"" + path + "\"}' 2>&1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Грешка при четене на ред: File too large (os error 27)\n");
}
#endif

}  // namespace
