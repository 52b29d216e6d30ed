#include "core/file_save.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "core/save_rollback.h"
#include "fixtures/saves.h"
#include "fixtures/scoped_env.h"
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

using testing::names_in;
using testing::ScopedEnv;
std::string text_of(const std::string& path) { return testing::read_file_text(path); }

// A save killed at any step, through every kind of target, leaves the file with its old content
// once the next save or start has put back what the save kept, and never a mix of the two; a
// save that is not killed leaves the new content and nothing behind. Where another program wrote
// the file after the kill, or deleted it and made a new one, its content stays and the old content
// is kept aside.
TEST(FileSave, SaveKilledAtAnyStepLeavesTheOldOrTheNewContent) {
  testing::TempDir dir;
  const std::string state = dir.file("state");
  const ScopedEnv state_home("XDG_STATE_HOME", state);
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
          ASSERT_EQ(chmod(rollback.c_str(), 0700), 0);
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
        // The other program may write the folder.
        chmod((where + "/folder").c_str(), 0755);
        if (after == After::outside_write) {
          ASSERT_TRUE(testing::rewrite_file_in_place(holder, outside_bytes)) << what;
        } else if (after == After::deleted_and_made_again) {
          ASSERT_EQ(unlink(holder.c_str()), 0) << what;
          ASSERT_TRUE(testing::write_file_bytes(holder, outside)) << what;
        }
        const std::string before_recovery = text_of(holder);
        // The start, by the user whose state folder holds the copy.
        if (plain_user && root) {
          const pid_t start = fork();
          ASSERT_GE(start, 0);
          if (start == 0) {
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
            recover_interrupted_saves();
            _exit(0);
          }
          ASSERT_EQ(waitpid(start, &status, 0), start);
          ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what;
        } else {
          recover_interrupted_saves();
        }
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
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Two saves of the same content start through the two names of one file while another program
// holds its lock: both are refused at once and the file is left as it was. Once the lock is let
// go, the first to write is killed and the second saves; it settles what the first left under
// the lock, before it writes, so that its success survives the next start.
TEST(FileSave, SuccessAfterASaveKilledThroughAnotherNameSurvivesTheNextStart) {
  testing::TempDir dir;
  const ScopedEnv state("XDG_STATE_HOME", dir.file("state"));
  const std::string rollback = dir.file("state/com.tessmark.korvane/rollback");
  const std::string old_content = std::string(3u << 20, 'o');
  const std::string new_content = std::string((2u << 20) + 100, 'n');
  const std::string first = dir.file("first.csv"), second = dir.file("second.csv");
  const std::string refusal =
      "Resource temporarily unavailable (os error 11); файлът се записва от друга програма, затова записът е "
      "отказан и файлът е оставен непроменен";
  // Part-way, and with the new content whole but its copy not yet removed.
  for (const SaveStep kill : {SaveStep::chunk_written, SaveStep::content_written}) {
    const std::string what = "killed at step " + std::to_string(static_cast<int>(kill));
    std::filesystem::remove(second);
    ASSERT_TRUE(testing::write_file_bytes(first, old_content));
    ASSERT_EQ(link(first.c_str(), second.c_str()), 0);
    const int outside = ::open(second.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(outside, LOCK_EX), 0);
    for (const std::string& name : {first, second}) {
      const Result<void> saved = write_file_replacing(name, bytes_of(new_content));
      EXPECT_TRUE(!saved.ok() && saved.error() == refusal) << what << ": " << (saved.ok() ? "saved" : saved.error());
    }
    ::close(outside);
    EXPECT_TRUE(text_of(first) == old_content) << what;
    ASSERT_TRUE(testing::save_killed_at(first, new_content, kill)) << what;
    EXPECT_TRUE(write_file_replacing(second, bytes_of(new_content)).ok()) << what;
    recover_interrupted_saves();  // the next start
    EXPECT_TRUE(text_of(first) == new_content) << what;
    EXPECT_EQ(names_in(rollback), std::vector<std::string>{}) << what;
  }
}

// A save through `path` (a file with a second name, so written in place) is killed part-way; then
// `hide` takes the file away as a folder or a mount that goes does. A start while it is away
// leaves the copy for later, and the start after `bring_back` puts the old content back.
void expect_copy_waits_for_its_file(const std::string& path, const std::string& rollback,
                                    const std::function<bool()>& hide, const std::function<bool()>& bring_back) {
  const std::string old_content = std::string(3u << 20, 'o');
  ASSERT_TRUE(testing::write_file_bytes(path, old_content));
  ASSERT_TRUE(testing::save_killed_at(path, std::string(2u << 20, 'n'), SaveStep::chunk_written));
  ASSERT_TRUE(hide());
  recover_interrupted_saves();
  const std::vector<std::string> pending = names_in(rollback);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_TRUE(pending[0].starts_with("korvane-rollback-") && pending[0].ends_with(".journal")) << pending[0];
  ASSERT_TRUE(bring_back());
  EXPECT_FALSE(text_of(path) == old_content);
  recover_interrupted_saves();
  EXPECT_TRUE(text_of(path) == old_content);
  EXPECT_EQ(names_in(rollback), std::vector<std::string>{});
}

TEST(FileSave, CopyOfAFileWhoseFolderIsGoneWaitsForItsReturn) {
  testing::TempDir dir;
  const ScopedEnv state("XDG_STATE_HOME", dir.file("state"));
  std::filesystem::create_directories(dir.file("share"));
  const std::string path = dir.write("share/file.csv", "");
  ASSERT_EQ(link(path.c_str(), dir.file("second.csv").c_str()), 0);
  expect_copy_waits_for_its_file(
      path, dir.file("state/com.tessmark.korvane/rollback"),
      [&] { return rename(dir.file("share").c_str(), dir.file("share-away").c_str()) == 0; },
      [&] { return rename(dir.file("share-away").c_str(), dir.file("share").c_str()) == 0; });
}

// A folder bound onto another for the test's life; mounted() false where this process may not
// mount (not root, or no CAP_SYS_ADMIN in its container).
class BindMount {
 public:
  BindMount(std::string from, std::string onto) : from_(std::move(from)), onto_(std::move(onto)) { mount(); }
  ~BindMount() { unmount(); }
  bool mount() { return mounted_ = mounted_ || ::mount(from_.c_str(), onto_.c_str(), nullptr, MS_BIND, nullptr) == 0; }
  bool unmount() {
    if (mounted_ && ::umount2(onto_.c_str(), 0) == 0) mounted_ = false;
    return !mounted_;
  }
  bool mounted() const { return mounted_; }

 private:
  std::string from_, onto_;
  bool mounted_ = false;
};

TEST(FileSave, CopyOfAFileOnAMountThatIsGoneWaitsForItsReturn) {
  testing::TempDir dir;
  const ScopedEnv state("XDG_STATE_HOME", dir.file("state"));
  std::filesystem::create_directories(dir.file("disk"));
  std::filesystem::create_directories(dir.file("mnt"));
  const std::string on_disk = dir.write("disk/file.csv", "");
  ASSERT_EQ(link(on_disk.c_str(), dir.file("disk/second.csv").c_str()), 0);
  BindMount mount(dir.file("disk"), dir.file("mnt"));
  if (!mount.mounted()) GTEST_SKIP() << "no folder could be bound here (that needs root with CAP_SYS_ADMIN)";
  expect_copy_waits_for_its_file(
      dir.file("mnt/file.csv"), dir.file("state/com.tessmark.korvane/rollback"), [&] { return mount.unmount(); },
      [&] { return mount.mount(); });
}
}  // namespace
}  // namespace korvane
