/*
 * Reads real files through LineReader and checks the lines it yields and how it ends. Each test
 * opens the descriptor, calls next() until it returns false, and closes the descriptor itself.
 * False stands for the end of the file as well as for a failure, so failed() or error() has to be
 * asked afterwards to tell the two apart.
 */
#include "core/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/memory_budget.h"
#include "fixtures/temp_dir.h"

namespace korvane {
namespace {

std::vector<std::string> read_lines(const std::string& path, size_t buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  LineReader reader(fd, buffer);
  std::vector<std::string> out;
  std::string_view line;
  while (reader.next(line)) out.emplace_back(line);
  EXPECT_FALSE(reader.failed());
  ::close(fd);
  return out;
}

TEST(LineReader, SplitsAtLineFeedsAcrossBufferRefills) {
  testing::TempDir dir;
  const std::string long_line(20000, 'x');
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\r\n", {"a\r"}},  // one carriage return goes
      {"a\rb\n", {"a\rb"}},  // a lone carriage return is no line end
      {"\n\nc\n", {"", "", "c"}},
      {long_line + "\n" + long_line, {long_line, long_line}},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write("lines.txt", c.text);
    // Sizes 1 and 3 put refills between a carriage return and its line feed; 8192 takes the short
    // texts whole but is still less than the 20000-byte line.
    for (size_t buffer : {1, 3, 8192}) {
      EXPECT_EQ(read_lines(path, buffer), c.lines) << "buffer " << buffer << ", text of " << c.text.size();
    }
  }
}

TEST(LineReader, ALineTooLongToHoldFailsTheRead) {
  testing::TempDir dir;
  // 1 MiB is 1,048,576 bytes: one line of 600,000 fits, two run together (1,200,000) do not. The
  // first file holds over 1.8 MB in all and still reads, so the line counts, not the file.
  ScopedMemoryBudget budget(1u << 20);
  // Lines that fit are read however long the file; a line feed never comes in 64 MiB of zeros.
  const std::string fits(600'000, 'x');
  const std::string no_line_feed = dir.sparse("zeros.csv", 64u << 20);
  ASSERT_FALSE(no_line_feed.empty());
  struct Case {
    std::string path;
    std::size_t lines;
    std::string error;
  };
  const Case cases[] = {
      {dir.write("fits.csv", fits + "\n" + fits + "\n" + fits), 3, ""},
      {dir.write("long.csv", "a\n" + fits + fits + "\nb\n"), 1, "File too large (os error 27)"},
      {no_line_feed, 0, "File too large (os error 27)"},
  };
  for (const Case& c : cases) {
    const int fd = ::open(c.path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    LineReader reader(fd);
    std::string_view line;
    std::size_t lines = 0;
    while (reader.next(line)) ++lines;
    ::close(fd);
    // Lines before the failure are still delivered: long.csv yields "a", then fails, and "b" is
    // never reached.
    EXPECT_EQ(lines, c.lines) << c.path;
    EXPECT_EQ(reader.error(), c.error) << c.path;
  }
}

TEST(LineReader, ReportsAReadError) {
  testing::TempDir dir;
  // Opening a directory read-only succeeds; it is the read that fails.
  const int fd = ::open(dir.path().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  LineReader reader(fd);
  std::string_view line;
  EXPECT_FALSE(reader.next(line));
  EXPECT_EQ(reader.error(), "Is a directory (os error 21)");
  ::close(fd);
}

}  // namespace
}  // namespace korvane
