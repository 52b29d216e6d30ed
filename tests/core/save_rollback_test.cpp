#include "core/save_rollback.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/file_save.h"
#include "fixtures/temp_dir.h"

namespace korvane {
namespace {

std::string text_of(const std::string& path) {
  const std::vector<std::uint8_t> b = testing::read_file_bytes(path);
  return {b.begin(), b.end()};
}

// A copy that holds no record of what its save was writing (one of the earlier layout, or one cut
// short) cannot tell whether its file changed since: it is never put back, and its bytes are kept
// aside under a name that says whose old content they are.
TEST(SaveRollback, CopiesWithoutARecordAreKeptAsideNotPutBack) {
  testing::TempDir dir;
  ASSERT_EQ(setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1), 0);
  const std::string rollback = dir.file("state/com.tessmark.korvane/rollback");
  std::filesystem::create_directories(rollback);
  const std::string path = dir.write("report.pdf", "what another program wrote since");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  struct Case {
    const char* name;
    std::string copy;
    std::string kept_as;  // what the kept name starts with
  };
  const Case cases[] = {
      {"the earlier layout",
       "korvane rollback 1\n" + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " 3\n" +
           std::to_string(path.size()) + "\n" + path + "\nold",
       "report.pdf.korvane-old-content-"},
      {"cut short", "old conte", "unknown.korvane-old-content-"},
  };
  for (const Case& c : cases) {
    testing::write_file_bytes(rollback + "/AbCdEfGhIjKl.journal", c.copy);
    recover_interrupted_saves();
    EXPECT_EQ(text_of(path), "what another program wrote since") << c.name;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(rollback)) left.push_back(e.path().filename().string());
    ASSERT_EQ(left.size(), 1u) << c.name;
    EXPECT_TRUE(left[0].starts_with(c.kept_as)) << c.name << ": " << left[0];
    EXPECT_EQ(text_of(rollback + "/" + left[0]), c.copy) << c.name;
    std::filesystem::remove(rollback + "/" + left[0]);
  }
  unsetenv("XDG_STATE_HOME");
}

// A save is killed once its copy is kept; what the file then holds decides: every 4 KiB page the
// old content's or the new content's (as writes in any order, or a machine that stopped, leave it)
// gets the old content back; anything else is left as it is, with the old content kept aside.
TEST(SaveRollback, CopyIsPutBackOnlyOverPagesOfTheOldOrTheNewContent) {
  testing::TempDir dir;
  ASSERT_EQ(setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1), 0);
  const std::string rollback = dir.file("state/com.tessmark.korvane/rollback");
  constexpr std::size_t kPage = 4096;
  const std::string old_content = std::string(3 * kPage + 100, 'o');
  std::string new_content;  // each page its own letter
  for (std::size_t i = 0; i < 2 * kPage + 50; ++i) new_content += static_cast<char>('a' + i / kPage);
  const auto page = [](const std::string& text, std::size_t n) { return text.substr(n * kPage, kPage); };
  const auto with = [](std::string text, std::size_t at, const std::string& part) {
    return text.replace(at, part.size(), part);
  };
  struct Case {
    const char* name;
    std::string file;  // what the file holds when the copy is looked at
    bool put_back;
  };
  const Case cases[] = {
      {"the old content", old_content, true},
      {"a page of the new content in its place", with(old_content, kPage, page(new_content, 1)), true},
      {"the new content whole, not cut yet", with(old_content, 0, new_content), true},
      {"the new content whole and cut", new_content, true},
      {"the new content cut, its first page not written yet", with(new_content, 0, page(old_content, 0)), true},
      {"a byte of neither", with(with(old_content, kPage, page(new_content, 1)), 2 * kPage + 7, "x"), false},
      {"a page of the new content in another's place", with(old_content, kPage, page(new_content, 0)), false},
      {"longer than either", old_content + "x", false},
      {"shorter than either", old_content.substr(0, new_content.size() - 1), false},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write("linked.csv", old_content);
    std::filesystem::remove(dir.file("second.csv"));
    ASSERT_EQ(link(path.c_str(), dir.file("second.csv").c_str()), 0);  // so written in place
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      set_save_step_hook([](SaveStep step) {
        if (step == SaveStep::rollback_kept) ::raise(SIGKILL);
      });
      (void)write_file_replacing(
          path, std::span(reinterpret_cast<const std::uint8_t*>(new_content.data()), new_content.size()));
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
    ASSERT_TRUE(testing::write_file_bytes(path, c.file)) << c.name;  // the same file, not a new one
    recover_interrupted_saves();
    EXPECT_TRUE(text_of(path) == (c.put_back ? old_content : c.file)) << c.name;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(rollback)) left.push_back(e.path().filename().string());
    ASSERT_EQ(left.size(), c.put_back ? 0u : 1u) << c.name;
    if (!c.put_back) {
      EXPECT_TRUE(text_of(rollback + "/" + left[0]) == old_content) << c.name;
      std::filesystem::remove(rollback + "/" + left[0]);
    }
  }
  unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace korvane
