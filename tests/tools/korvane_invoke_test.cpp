// korvane-invoke as scripts and the page tests use it: exit codes, stdout/stderr, JSON lines.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/file_save.h"
#include "core/text.h"
#include "fixtures/invoke.h"
#include "fixtures/json_equal.h"
#include "fixtures/scoped_env.h"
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
  ProcessRun ok =
      run(kTool + " save_chart_image '{\"filePath\":\"" + dir.file("a.png") + "\",\"bytes\":[65]}' 2>/dev/null");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "null\n");
  ProcessRun bad = run(kTool + " Save_chart_image 2>&1 >/dev/null");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "Command Save_chart_image not found\n");
  EXPECT_EQ(run(kTool + " 2>/dev/null").status, 2);
}

// A save written in place and killed part-way leaves its file mixed until the program's next start
// puts the old content back.
TEST(KorvaneInvoke, StartPutsBackWhatAnInterruptedSaveKept) {
  korvane::testing::TempDir dir;
  const korvane::testing::ScopedEnv state("XDG_STATE_HOME", dir.file("state"));
  const std::string old_content(3u << 20, 'o');
  const std::string path = dir.write("linked.csv", old_content);
  ASSERT_EQ(link(path.c_str(), dir.file("second-name.csv").c_str()), 0);  // so written in place
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    korvane::set_save_step_hook([](korvane::SaveStep step) {
      if (step == korvane::SaveStep::chunk_written) ::raise(SIGKILL);
    });
    const std::string new_content(2u << 20, 'n');
    (void)korvane::write_file_replacing(
        path, std::span(reinterpret_cast<const std::uint8_t*>(new_content.data()), new_content.size()));
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const auto content = [&] {
    const auto b = korvane::testing::read_file_bytes(path);
    return std::string(b.begin(), b.end());
  };
  ASSERT_NE(content(), old_content);
  EXPECT_EQ(run(kTool + " get_startup_file_path").out, "null\n");
  EXPECT_EQ(content(), old_content);
}

// A save that replaces a file, or makes a new one, puts its temporary file on disk before it
// renames it over the target, and the folder after the rename, as strace sees the program do it.
TEST(KorvaneInvoke, SaveSyncsItsTemporaryFileBeforeTheRenameAndTheFolderAfter) {
  if (run("strace -f -qq -o /dev/null true >/dev/null 2>&1").status != 0)
    GTEST_SKIP() << "strace is not installed (Debian package strace) or may not trace processes here";
  korvane::testing::TempDir dir;
  const std::string folder = std::filesystem::canonical(dir.path()).string();
  const std::string log = folder + "/strace.log";
  ASSERT_TRUE(korvane::testing::write_file_bytes(folder + "/old.png", "old"));
  for (const std::string& path : {folder + "/old.png", folder + "/new.png"}) {
    // LeakSanitizer, in a build with it, cannot run under a tracer.
    ASSERT_EQ(run("ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -y -e "
                  "trace=fsync,fdatasync,rename,renameat,renameat2 -o '" +
                  log + "' " + kTool + " save_chart_image '{\"filePath\":\"" + path + "\",\"bytes\":[1,2]}' 2>&1")
                  .out,
              "null\n");
    std::vector<std::string> lines;
    std::istringstream traced(korvane::testing::read_file_text(log));
    for (std::string line; std::getline(traced, line);) lines.push_back(line);
    // The rename of the temporary file over the target, and the temporary file's name.
    std::size_t renamed = lines.size();
    std::string temp;
    for (std::size_t i = 0; i < lines.size() && renamed == lines.size(); ++i) {
      const std::size_t open = lines[i].find("rename");
      const std::size_t from = lines[i].find('"', open == std::string::npos ? lines[i].size() : open);
      if (from == std::string::npos || lines[i].find("\"" + path + "\"") == std::string::npos) continue;
      temp = lines[i].substr(from + 1, lines[i].find('"', from + 1) - from - 1);
      renamed = i;
    }
    ASSERT_LT(renamed, lines.size()) << path << ": no rename in\n" << korvane::testing::read_file_text(log);
    EXPECT_NE(temp.find(".korvane-save-"), std::string::npos) << temp;
    const auto synced = [&](const std::string& what, std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i)
        if (lines[i].find("fsync(") != std::string::npos && lines[i].find("<" + what + ">) = 0") != std::string::npos)
          return true;
      return false;
    };
    EXPECT_TRUE(synced(temp, 0, renamed)) << path << ":\n" << korvane::testing::read_file_text(log);
    EXPECT_TRUE(synced(folder, renamed + 1, lines.size())) << path << ":\n" << korvane::testing::read_file_text(log);
  }
}

TEST(KorvaneInvoke, StdioLinesAndStartupFile) {
  ProcessRun r =
      run("printf '%s\\n' '{\"id\":1,\"cmd\":\"get_startup_file_path\"}' "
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
  const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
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
      {R"({"id":"h","holdChannels":false})", R"({"id":"h","ok":true,"value":null})"},
      {R"({"id":9,"holdChannels":1})",
       R"({"id":9,"ok":false,"error":"malformed request: `holdChannels` must be true or false"})"},
      {R"({"id":[8],)" + save + "}",
       R"({"id":[8],"ok":false,"error":"invalid args `filePath` for command `save_chart_image`: invalid type: )"
       R"(integer `1`, expected a string"})"},
      // Nesting: the line's limit, then the arguments' (the line, the arguments and 1022 arrays).
      {R"({"id":10,"cmd":"read_rucd","args":{"filePath":)" + nested(1023) + "}}",
       R"({"id":10,"ok":false,"error":"malformed request: more than 1024 levels of nesting"})"},
      {R"({"id":11,"cmd":"read_rucd","args":{"filePath":)" + nested(1022) + "}}",
       R"({"id":11,"ok":false,"error":"invalid args `filePath` for command `read_rucd`: recursion limit )"
       R"(exceeded: more than 128 levels of nesting"})"},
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

std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(out.substr(at, end - at));
  return lines;
}

// Lines of any length, read in bulk: each gets its reply in order, the last one without a line
// feed too; a carriage return stays part of its line (the JSON reader takes it as white space).
TEST(KorvaneInvoke, StdioReadsLinesOfAnyLengthAsWritten) {
  const auto request = [](int id, std::size_t padding) {
    return R"({"id":)" + std::to_string(id) + R"(,"cmd":"nope","args":{"pad":")" + std::string(padding, 'x') + "\"}}";
  };
  const std::string no_command =
      R"({"id":null,"ok":false,"error":"malformed request: expected an object {cmd, args}"})";
  std::string input;
  std::vector<std::string> replies;
  int id = 0;
  // Short lines, lines across the reads' sizes (64 KiB and more), one long enough to keep the
  // storage it was read into, and short ones after it in the same read.
  for (const std::size_t padding : {0u, 10u, 65536u, 70000u, 5u, 1u << 21, 3u, 0u, 300000u, 2u}) {
    ++id;
    input += request(id, padding) + (id % 3 ? "\n" : "\r\n");
    replies.push_back(R"({"id":)" + std::to_string(id) + R"(,"ok":false,"error":"Command nope not found"})");
  }
  input += "\n";
  replies.push_back(no_command);
  input += request(++id, 100000);  // no line feed at the end
  replies.push_back(R"({"id":)" + std::to_string(id) + R"(,"ok":false,"error":"Command nope not found"})");
  korvane::testing::TempDir dir;
  const ProcessRun r = run("cat " + dir.write("in.jsonl", input) + " | " + kTool + " --stdio");
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> got = lines_of(r.out);
  ASSERT_EQ(got.size(), replies.size()) << r.out.substr(0, 400);
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(korvane::testing::json_equal(replies[i], got[i])) << i;
}

TEST(KorvaneInvoke, StdioRepliesAreUtf8WhateverTheIdHolds) {
  const std::string bad_id = R"({"id":null,"ok":false,"error":"malformed request: `id` must be valid UTF-8"})";
  const std::string startup = R"(,"cmd":"get_startup_file_path"})";
  struct Case {
    std::string line;
    std::string reply;
  };
  const Case cases[] = {
      {"{\"id\":\"a\xff\"" + startup, bad_id},             // a byte that starts no sequence
      {"{\"id\":\"\xc3\"" + startup, bad_id},              // a sequence cut short
      {"{\"id\":\"\xc0\xaf\"" + startup, bad_id},          // an overlong form
      {"{\"id\":\"\xed\xa0\x80\"" + startup, bad_id},      // a surrogate
      {"{\"id\":\"\xf4\x90\x80\x80\"" + startup, bad_id},  // beyond U+10FFFF
      {"{\"id\":{\"k\":[\"\xfe\"]}" + startup, bad_id},    // deep inside
      {"{\"id\":\"\xff\",\"closeChannel\":1}", bad_id},
      {"{\"id\":\"\xff\"" + startup + " x",
       R"({"id":null,"ok":false,"error":"malformed request: text after the request object"})"},
      // Valid ids stay as written, escapes included; other invalid bytes do not reach the reply.
      {"{\"id\":\"\xc3\xa9\\ud83d\\ude00\"" + startup,
       "{\"id\":\"\xc3\xa9\\ud83d\\ude00\",\"ok\":true,\"value\":null}"},
      {"{\"id\":1,\"cmd\":\"x\xff\"}", "{\"id\":1,\"ok\":false,\"error\":\"Command \\\"x\xef\xbf\xbd\\\" not found\"}"},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(c.line);
  const ProcessRun r = stdio(lines);
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> replies = lines_of(r.out);
  ASSERT_EQ(replies.size(), std::size(cases)) << r.out;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    EXPECT_TRUE(korvane::is_valid_utf8(replies[i])) << i;
    EXPECT_TRUE(korvane::testing::json_equal(cases[i].reply, replies[i])) << i << ": " << replies[i];
  }
}

TEST(KorvaneInvoke, SavesFromFourProcessesToOneTargetAllSucceed) {
  korvane::testing::TempDir dir;
  const std::string target = dir.file("chart.png");
  constexpr int kProcesses = 4, kSaves = 300, kBytes = 20000;
  std::vector<FILE*> tools;
  for (int p = 0; p < kProcesses; ++p) {
    // Process p writes kBytes bytes of value p.
    std::string bytes = "[" + std::to_string(p);
    for (int i = 1; i < kBytes; ++i) bytes += "," + std::to_string(p);
    std::string input;
    for (int i = 0; i < kSaves; ++i)
      input += "{\"id\":" + std::to_string(i) + R"(,"cmd":"save_chart_image","args":{"filePath":")" + target +
               "\",\"bytes\":" + bytes + "]}}\n";
    const std::string requests = dir.write("saves" + std::to_string(p) + ".jsonl", input);
    tools.push_back(popen((kTool + " --stdio < " + requests).c_str(), "r"));
    ASSERT_NE(tools.back(), nullptr);
  }
  for (int p = 0; p < kProcesses; ++p) {
    std::string out;
    std::array<char, 4096> buf{};
    for (std::size_t n; (n = fread(buf.data(), 1, buf.size(), tools[p])) > 0;) out.append(buf.data(), n);
    EXPECT_EQ(WEXITSTATUS(pclose(tools[p])), 0);
    const std::vector<std::string> replies = lines_of(out);
    EXPECT_EQ(replies.size(), std::size_t{kSaves}) << "process " << p;
    for (std::size_t i = 0; i < replies.size(); ++i)
      EXPECT_TRUE(
          korvane::testing::json_equal(R"({"id":)" + std::to_string(i) + R"(,"ok":true,"value":null})", replies[i]))
          << "process " << p << ": " << replies[i];
  }
  // The file is one save whole, and no temporary file is left.
  const std::vector<std::uint8_t> final_bytes = korvane::testing::read_file_bytes(target);
  ASSERT_EQ(final_bytes.size(), std::size_t{kBytes});
  EXPECT_EQ(std::count(final_bytes.begin(), final_bytes.end(), final_bytes[0]), kBytes);
  std::size_t entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, std::size_t{kProcesses} + 1);
}

TEST(KorvaneInvoke, ClosedOutputEndsTheToolWithoutASignal) {
  // The reader takes one line and goes; the tool's next write finds the pipe closed.
  const std::vector<std::string> lines(20000, R"({"id":1,"cmd":"get_startup_file_path"})");
  const ProcessRun r = stdio(lines, "head -c 1 >/dev/null");
  EXPECT_EQ(r.out, "0\n");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Big files that are no text, of every text kind, each read by every command that reads its
// kind: refused with the reader's message under a real allocation limit far below the file's
// size (a sanitizer's shadow memory does not fit under one). bench/read_memory_bench measures
// their peak memory.
TEST(KorvaneInvoke, BigFilesThatAreNoTextAreRefusedInBoundedMemory) {
  korvane::testing::TempDir dir;
  const auto big = [&](const std::string& name, const std::string& start) {
    dir.write(name, start);
    return dir.sparse(name, std::uint64_t{4} << 30);
  };
  const std::string csv = big("zeros.csv", ""), txt = big("zeros.txt", ""), atfx = big("zeros.atfx", "");
  const std::string table = big("table.csv", "rpm,a\n1500,1,2,3,4,5,6,7,8,9,10\n");
  const std::string xml = big("start.atfx", "<?xml version=\"1.0\"?>\n<atfx_file>");
  if (csv.empty() || txt.empty() || atfx.empty() || table.empty() || xml.empty())
    GTEST_SKIP() << "no sparse files here";
  const std::string not_text = "stream did not contain text (a NUL byte)";
  const std::string csv_read = "Грешка при четене на ред: " + not_text;
  struct Case {
    std::string command, path, message;
  };
  const Case cases[] = {
      {"read_rucd", csv, "Не може да се прочете RUCD CSV: " + not_text},
      {"read_rucd", table, "Не може да се прочете RUCD CSV: " + not_text},
      {"read_fft_csv", csv, csv_read},
      {"read_fft_csv", txt, csv_read},
      {"read_comparison_file_metadata", csv, csv_read},
      {"read_comparison_file_metadata", table, csv_read},
      {"read_comparison_file_metadata", txt, csv_read},
      {"read_ci_record", atfx, "Could not read ATFX '" + atfx + "': " + not_text},
      {"read_ci_record", xml, "Could not read ATFX '" + xml + "': " + not_text},
      {"read_comparison_file_metadata", xml, "Could not read ATFX '" + xml + "': " + not_text},
  };
  for (const Case& c : cases) {
    const ProcessRun r =
        run("ulimit -v 300000; " + kTool + " " + c.command + " '{\"filePath\":\"" + c.path + "\"}' 2>&1");
    EXPECT_EQ(r.status, 1) << c.command << " " << c.path;
    EXPECT_EQ(r.out, c.message + "\n") << c.command << " " << c.path;
  }
}

// A save line of 20 MB whose bytes hold one value that is no byte is answered under the same
// allocation limit as the valid line, with the message that names the value (read whole into a
// tree, such a line needs several times its size).
TEST(KorvaneInvoke, SaveLineWithOneBadValueIsRefusedInTheRoomOfAValidOne) {
  korvane::testing::TempDir dir;
  const std::string target = dir.file("chart.png");
  std::string values;
  for (int i = 0; i < 5'500'000; ++i) values += std::to_string(i % 256) + ',';
  values.back() = ']';
  const std::size_t middle = values.find(',', values.size() / 2) + 1;  // where one value begins
  const auto line = [&](const std::string& bad) {
    const std::string head = R"({"id":1,"cmd":"save_chart_image","args":{"filePath":")" + target + R"(","bytes":[)";
    const std::size_t end = bad.empty() ? middle : values.find(',', middle);
    return dir.write("save.jsonl", head + values.substr(0, middle) + bad + values.substr(end) + "}}\n");
  };
  const std::string wrapped = "invalid args `bytes` for command `save_chart_image`: ";
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"256", "invalid value: integer `256`, expected u8"},
      {"1.5", "invalid type: floating point `1.5`, expected u8"},
      {"-0", "invalid type: floating point `-0.0`, expected u8"},
      {"1e400", "invalid value: number `1e400`, expected f64 of at most 1.7976931348623157e308 in magnitude"},
      {"\"\xff\"", "The input is not valid UTF-8"},
  };
  for (const auto& [bad, error] : cases) {
    const ProcessRun r = run("ulimit -v 120000; " + kTool + " --stdio < " + line(bad));
    const std::string reply =
        error.empty() ? R"({"id":1,"ok":true,"value":null})"
                      : R"({"id":1,"ok":false,"error":)" + korvane::testing::json_text(wrapped + error) + "}";
    EXPECT_TRUE(korvane::testing::json_equal(reply, r.out)) << bad << ": " << r.out.substr(0, 200);
  }
}
#endif

}  // namespace
