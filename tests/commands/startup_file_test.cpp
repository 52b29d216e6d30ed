/*
 * Checks which launch arguments count as an `.fft` file to open and what path comes out. A table
 * feeds single arguments with a working directory to `startup_file_from_arg`, a second test runs
 * whole argument lists through `find_startup_file`, and the last reads the path back from
 * `StartupFileState`.
 */
#include "commands/startup_file.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"

namespace korvane::commands {
namespace {

using testing::TempDir;

TEST(StartupFile, ArgumentsTable) {
  TempDir dir;
  const std::string real = std::filesystem::canonical(dir.path()).string();
  dir.write("there.fft", "x");
  dir.write("run 1.FFT", "x");
  std::filesystem::create_directory(dir.path() / "sub");
  const std::optional<std::string> cwd = real;
  struct Case {
    std::string arg;
    std::optional<std::string> path;
  };
  // The name is judged, not the disk: `x.fft` does not exist and still yields a path. `/a/.fft` is
  // refused, as a name whose only dot comes first has no extension.
  const Case cases[] = {
      {"--flag", std::nullopt},
      {"-" + real + "/there.fft", std::nullopt},
      {"", std::nullopt},
      {"  \"\" ", std::nullopt},
      {"/a/b.FFT", "/a/b.FFT"},
      {"/a/b.Fft/", "/a/b.Fft/"},
      {"/a/b.fft.bak", std::nullopt},
      {"/a/.fft", std::nullopt},
      {"/a/b.ff", std::nullopt},
      {"/a/b.fftx", std::nullopt},
      {"x.fft", real + "/x.fft"},
      {"there.fft", real + "/there.fft"},
      {"./sub/../there.fft", real + "/there.fft"},
      {" \u00a0\"/a/q.fft\"\t", "/a/q.fft"},
      // White space inside the quotes stays, so the path is relative.
      {"\" /a/q.fft\"", real + "/ /a/q.fft"},
      {"file:///a/run%201.fft", "/a/run 1.fft"},
      {"FILE://localhost/a/b.fft", "/a/b.fft"},
      {"file://fileserver/share/b.fft", std::nullopt},
      {"file:///a/%FF.fft", std::nullopt},
      {"file:///a/x%00.fft", std::nullopt},
      {"file://" + real + "/run%201.FFT", real + "/run 1.FFT"},
      {"file:///a/b.txt", std::nullopt},
      {"file:///a/b.fft?x=1#frag", "/a/b.fft"},
  };
  for (const auto& c : cases) EXPECT_EQ(startup_file_from_arg(c.arg, cwd), c.path) << c.arg;
}

TEST(StartupFile, FirstQualifyingArgumentOnly) {
  TempDir dir;
  const std::string exists = dir.write("b.fft", "x");
  // The missing `/none/a.fft` wins over the existing file after it: the search ends at the first
  // argument of the right form.
  EXPECT_EQ(find_startup_file({"korvane", "--flag", "/none/a.fft", exists}), "/none/a.fft");
  EXPECT_EQ(find_startup_file({"korvane"}), std::nullopt);
  EXPECT_EQ(find_startup_file({"/x/prog.fft"}), std::nullopt);  // the program name is skipped
}

TEST(StartupFile, StateReturnsTheSamePathEveryTime) {
  // Byte 0xFF is never valid in UTF-8, so it comes back as U+FFFD, whose UTF-8 bytes are EF BF BD.
  StartupFileState state(std::string("/a/b\xff.fft"));
  EXPECT_EQ(state.get(), "/a/b\xEF\xBF\xBD.fft");
  EXPECT_EQ(state.get(), state.get());
  EXPECT_EQ(StartupFileState().get(), std::nullopt);
}

}  // namespace
}  // namespace korvane::commands
