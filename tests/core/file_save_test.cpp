#include "core/file_save.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "core/save_rollback.h"
#include "fixtures/temp_dir.h"

namespace korvane {
namespace {

// The writer is killed at the `kill_nth` time it comes to `kill_step`.
SaveStep kill_step;
int kill_nth = 0;
int steps_seen = 0;
void kill_at_step(SaveStep step) {
  if (step == kill_step && ++steps_seen == kill_nth) ::raise(SIGKILL);
}

std::string text_of(const std::string& path) {
  const std::vector<std::uint8_t> b = testing::read_file_bytes(path);
  return {b.begin(), b.end()};
}

// The files in `folder` (none when it does not exist).
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(folder)) return names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// A save killed at any step, through every kind of target, leaves the file with its old content
// once the next save or start has put back what the save kept, and never a mix of the two; a
// save that is not killed leaves the new content and nothing behind. Where another program wrote
// the file after the kill, or deleted it and made a new one, its content stays and the old content
// is kept aside.
TEST(FileSave, SaveKilledAtAnyStepLeavesTheOldOrTheNewContent) {
  testing::TempDir dir;
  const std::string state = dir.file("state");
  ASSERT_EQ(setenv("XDG_STATE_HOME", state.c_str(), 1), 0);
  const std::string rollback = state + "/com.tessmark.korvane/rollback";
  const bool root = geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  // Several MiB, so that a write in place is killed with part of it written; the new content is
  // shorter, so that a write that is not cut to it shows too.
  const std::string old_content = std::string(3u << 20, 'o') + "old end";
  const std::string new_content = std::string((2u << 20) + 100, 'n');
  const auto new_bytes = std::span(reinterpret_cast<const std::uint8_t*>(new_content.data()), new_content.size());
  const std::string outside = "another program's content";
  const auto outside_bytes = std::span(reinterpret_cast<const std::uint8_t*>(outside.data()), outside.size());

  enum class Kind { own, symbolic_link, hard_link, other_owner, read_only_folder };
  struct Target {
    Kind kind;
    const char* name;
    bool in_place;
  };
  const Target targets[] = {{Kind::own, "a file of its own", false},
                            {Kind::symbolic_link, "a symbolic link", false},
                            {Kind::hard_link, "a file with a second name", true},
                            {Kind::other_owner, "another user's file", true},
                            {Kind::read_only_folder, "a file in a folder the writer may not write", true}};
  struct Kill {
    SaveStep step;
    int nth;
  };
  const Kill kills[] = {{SaveStep::temp_written, 1},  {SaveStep::rollback_kept, 1},   {SaveStep::chunk_written, 1},
                        {SaveStep::chunk_written, 2}, {SaveStep::content_written, 1}, {SaveStep::temp_written, 99}};
  // What happens to the file between the kill and the next save or start.
  enum class After { nothing, outside_write, deleted_and_made_again };
  int round = 0;
  for (const Target& t : targets) {
    if (t.kind == Kind::other_owner && !root) continue;  // only root can give a file away
    for (const Kill& k : kills) {
      for (const After after : {After::nothing, After::outside_write, After::deleted_and_made_again}) {
        const std::string where = dir.file("round" + std::to_string(++round));
        std::filesystem::create_directories(where + "/folder");
        std::filesystem::create_directories(where + "/elsewhere");
        std::string path = where + "/folder/file.csv", holder = path;  // saved to; holds the content
        if (t.kind == Kind::symbolic_link) {
          holder = where + "/elsewhere/real.csv";
          ASSERT_EQ(symlink("../elsewhere/real.csv", path.c_str()), 0);
        }
        ASSERT_TRUE(testing::write_file_bytes(holder, old_content));
        if (t.kind == Kind::hard_link) {
          ASSERT_EQ(link(holder.c_str(), (where + "/second.csv").c_str()), 0);
        }
        if (t.kind == Kind::other_owner) {
          ASSERT_EQ(chown(holder.c_str(), 4343, 4343), 0);
        }
        const bool plain_user = t.kind == Kind::read_only_folder;
        if (plain_user && root) {
          std::filesystem::create_directories(rollback);
          for (const std::string& p : {dir.path().string(), where, where + "/folder", holder, state,
                                       state + "/com.tessmark.korvane", rollback})
            ASSERT_EQ(chown(p.c_str(), kNobody, kNobody), 0);
        }
        kill_step = k.step;
        kill_nth = k.nth;
        steps_seen = 0;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          if (plain_user && root && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(3);
          if (plain_user && chmod((where + "/folder").c_str(), 0555) != 0) _exit(4);
          set_save_step_hook(kill_at_step);
          _exit(write_file_replacing(path, new_bytes).ok() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << t.name << ": " << status;
        const std::string what = std::string(t.name) + ", killed " + std::to_string(killed) + " at step " +
                                 std::to_string(static_cast<int>(k.step)) + " #" + std::to_string(k.nth) + ", then " +
                                 std::to_string(static_cast<int>(after));
        if (after == After::outside_write) {
          ASSERT_TRUE(testing::rewrite_file_in_place(holder, outside_bytes)) << what;
        } else if (after == After::deleted_and_made_again) {
          ASSERT_EQ(unlink(holder.c_str()), 0) << what;
          ASSERT_TRUE(testing::write_file_bytes(holder, outside)) << what;
        }
        const std::string before_recovery = text_of(holder);
        recover_interrupted_saves();
        chmod((where + "/folder").c_str(), 0755);
        const std::string now = text_of(holder);
        if (after == After::nothing) {
          EXPECT_TRUE(now == (killed ? old_content : new_content)) << what << ": " << now.size() << " bytes";
        } else {
          EXPECT_TRUE(now == before_recovery) << what << ": " << now.size() << " bytes";
        }
        // The old content is kept aside, whole, where the copy could not be put back.
        const std::vector<std::string> left = names_in(rollback);
        if (killed && t.in_place && after != After::nothing) {
          ASSERT_EQ(left.size(), 1u) << what;
          EXPECT_TRUE(left[0].starts_with("file.csv.korvane-old-content-")) << what << ": " << left[0];
          EXPECT_TRUE(text_of(rollback + "/" + left[0]) == old_content) << what;
          std::filesystem::remove(rollback + "/" + left[0]);
        } else {
          EXPECT_TRUE(left.empty()) << what << ": " << (left.empty() ? "" : left[0]);
        }
        if (t.kind == Kind::symbolic_link) {
          EXPECT_TRUE(std::filesystem::is_symlink(path));
          // The new content is written beside the file the link ends at, never beside the link.
          for (const auto& e : std::filesystem::directory_iterator(where + "/folder"))
            EXPECT_EQ(e.path().filename(), "file.csv");
        }
        if (t.kind == Kind::hard_link && after != After::deleted_and_made_again) {
          EXPECT_EQ(text_of(where + "/second.csv"), now);
        }
        if (t.kind == Kind::other_owner && after != After::deleted_and_made_again) {
          struct stat st {};
          ASSERT_EQ(stat(holder.c_str(), &st), 0);
          EXPECT_EQ(st.st_uid, 4343u);
        }
      }
    }
  }
  unsetenv("XDG_STATE_HOME");
}

// Whether the folder holds a copy of a save, or an old content kept aside.
int copies_in(const std::string& folder) {
  int n = 0;
  for (const std::string& name : names_in(folder)) n += name.find("korvane-") != std::string::npos;
  return n;
}

// With no state folder (no HOME, no XDG_STATE_HOME) a save written in place keeps its copy beside
// the file, where the folder takes one, else in the temporary folder; a save killed part-way then
// gets its old content back: the copy beside the file at the file's next save, the one in the
// temporary folder at the start too.
TEST(FileSave, WithoutAStateFolderTheCopyGoesBesideTheFileOrToTheTemporaryFolder) {
  testing::TempDir dir;
  const char* home = std::getenv("HOME");
  const std::string saved_home = home ? home : "";
  ASSERT_EQ(unsetenv("HOME"), 0);
  ASSERT_EQ(unsetenv("XDG_STATE_HOME"), 0);
  const std::string tmp = dir.file("tmp");
  std::filesystem::create_directories(tmp);
  ASSERT_EQ(setenv("TMPDIR", tmp.c_str(), 1), 0);
  const bool root = geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  const std::string old_content = std::string(3u << 20, 'o') + "old end";
  const std::string new_content = std::string((2u << 20) + 100, 'n');
  const auto bytes_of = [](const std::string& text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  struct Case {
    const char* name;
    bool read_only_folder;  // else the file has a second name
  };
  const Case cases[] = {{"a file with a second name", false}, {"a file in a folder the writer may not write", true}};
  int round = 0;
  for (const Case& c : cases) {
    const std::string where = dir.file("round" + std::to_string(++round)), folder = where + "/folder";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/file.csv";
    ASSERT_TRUE(testing::write_file_bytes(path, old_content));
    if (!c.read_only_folder) {
      ASSERT_EQ(link(path.c_str(), (where + "/second.csv").c_str()), 0);
    }
    const bool plain_user = c.read_only_folder && root;
    if (plain_user) {
      for (const std::string& p : {dir.path().string(), where, folder, path, tmp})
        ASSERT_EQ(chown(p.c_str(), kNobody, kNobody), 0);
    }
    // Runs `step` in a child process, as the plain user where there is one; its exit status.
    const auto in_child = [&](const std::function<int()>& step) {
      const pid_t child = fork();
      if (child == 0) {
        if (plain_user && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(3);
        if (c.read_only_folder && chmod(folder.c_str(), 0555) != 0) _exit(4);
        _exit(step());
      }
      int status = 0;
      waitpid(child, &status, 0);
      return status;
    };
    kill_step = SaveStep::chunk_written;
    kill_nth = 1;
    steps_seen = 0;
    const int killed = in_child([&] {
      set_save_step_hook(kill_at_step);
      return write_file_replacing(path, bytes_of(new_content)).ok() ? 0 : 1;
    });
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << c.name << ": " << killed;
    const std::string copies = c.read_only_folder ? tmp : folder;
    EXPECT_EQ(copies_in(copies), 1) << c.name;
    EXPECT_EQ(copies_in(c.read_only_folder ? folder : tmp), 0) << c.name;
    if (plain_user) {
      // In a folder others may write, another user's copy is none of this one's.
      recover_interrupted_saves();
      EXPECT_EQ(copies_in(copies), 1) << c.name;
      EXPECT_NE(text_of(path), old_content) << c.name;
    }
    const int found = in_child([&] {
      if (c.read_only_folder) {
        recover_interrupted_saves();  // the start
        return text_of(path) == old_content ? 0 : 1;
      }
      return write_file_replacing(path, bytes_of("next")).ok() && text_of(path) == "next" ? 0 : 1;
    });
    EXPECT_TRUE(WIFEXITED(found) && WEXITSTATUS(found) == 0) << c.name << ": " << found;
    // Put back, not kept aside.
    EXPECT_EQ(copies_in(copies), 0) << c.name;
    chmod(folder.c_str(), 0755);
  }
  unsetenv("TMPDIR");
  if (!saved_home.empty()) setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
}  // namespace korvane
