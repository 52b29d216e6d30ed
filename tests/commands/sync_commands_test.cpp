#include "commands/sync_commands.h"

#include <filesystem>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/invoke.h"
#include "fixtures/temp_dir.h"

namespace korvane::commands {
namespace {

using testing::err;
using testing::Reply;
using testing::Invoker;
using testing::ok;
using testing::read_file_bytes;
using testing::TempDir;

std::string save_args(const std::string& path, const std::string& bytes) {
  return "{\"filePath\":" + testing::json_text(path) + ",\"bytes\":" + bytes + "}";
}

size_t entries(const TempDir& dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++n;
  return n;
}

TEST(SaveCommands, WriteReplaceAndEmpty) {
  TempDir dir;
  Invoker invoker;
  const std::string path = dir.file("chart.png");
  EXPECT_EQ(invoker.invoke("save_chart_image", save_args(path, "[1,2,3,255]")), ok("null"));
  EXPECT_EQ(read_file_bytes(path), (std::vector<std::uint8_t>{1, 2, 3, 255}));
  // A shorter content replaces the whole file.
  EXPECT_EQ(invoker.invoke("save_recorder_csv", save_args(path, "[9]")), ok("null"));
  EXPECT_EQ(read_file_bytes(path), (std::vector<std::uint8_t>{9}));
  EXPECT_EQ(invoker.invoke("save_frequency_analysis_report", save_args(path, "[]")), ok("null"));
  EXPECT_TRUE(read_file_bytes(path).empty());
  EXPECT_EQ(entries(dir), 1u);  // no temporary file is left
}

TEST(SaveCommands, FailureMessages) {
  TempDir dir;
  Invoker invoker;
  const std::string missing = dir.file("no-such-folder/x.png");
  EXPECT_EQ(invoker.invoke("save_chart_image", save_args(missing, "[1]")),
            err("Грешка при запис на PNG файла '" + missing + "': No such file or directory (os error 2)"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("no-such-folder")));
  EXPECT_EQ(invoker.invoke("save_recorder_csv", save_args("", "[1]")),
            err("Грешка при запис на CSV файла '': No such file or directory (os error 2)"));
  EXPECT_EQ(invoker.invoke("save_frequency_analysis_report", save_args(dir.path().string(), "[1]")),
            err("Грешка при запис на PDF файла '" + dir.path().string() + "': Is a directory (os error 21)"));
}

TEST(SaveCommands, PathWithNulIsRefusedNotCutShort) {
  TempDir dir;
  Invoker invoker;
  const std::string target = dir.file("a.png");
  const std::string with_nul = target + std::string("\0.txt", 5);
  Reply reply = invoker.invoke("save_chart_image", save_args(with_nul, "[1]"));
  EXPECT_EQ(reply, err("Грешка при запис на PNG файла '" + with_nul + "': file name contained an unexpected NUL byte"));
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(SaveCommands, FailedWriteKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  TempDir dir;
  Invoker invoker;
  const std::string path = dir.write("old.csv", "old content");
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  Reply reply = invoker.invoke("save_recorder_csv", save_args(path, "[1,2]"));
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(reply, err("Грешка при запис на CSV файла '" + path + "': Permission denied (os error 13)"));
  EXPECT_EQ(read_file_bytes(path).size(), 11u);
}

TEST(SaveCommands, WriteFailingPartWayKeepsTheOldFileAndNoTemporary) {
  TempDir dir;
  Invoker invoker;
  const std::string path = dir.write("old.pdf", "old");
  // A file-size limit makes the write stop part-way, as a full disk would.
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 4;
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  Reply reply = invoker.invoke("save_frequency_analysis_report", save_args(path, "[1,2,3,4,5,6,7,8]"));
  setrlimit(RLIMIT_FSIZE, &old_limit);
  EXPECT_EQ(reply, err("Грешка при запис на PDF файла '" + path + "': File too large (os error 27)"));
  EXPECT_EQ(read_file_bytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(entries(dir), 1u);
}

TEST(SaveCommands, DeviceWriteFailureIsReported) {
  Invoker invoker;
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP();
  EXPECT_EQ(invoker.invoke("save_chart_image", save_args("/dev/full", "[1]")),
            err("Грешка при запис на PNG файла '/dev/full': No space left on device (os error 28)"));
}

}  // namespace
}  // namespace korvane::commands
