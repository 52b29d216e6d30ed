#include "core/save_rollback.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "core/file_save.h"
#include "fixtures/saves.h"
#include "fixtures/scoped_env.h"
#include "fixtures/temp_dir.h"

namespace korvane {
namespace {

using testing::names_in;
using testing::read_file_text;
using testing::save_killed_at;
using testing::ScopedEnv;

std::string rollback_folder() {
  auto state = StateFolder::open(/*make=*/true);
  EXPECT_TRUE(state.ok()) << state.error();
  return state.ok() ? state->path() : std::string();
}

// A copy that holds no record of what its save was writing (one of the earlier layout, or one cut
// short) cannot tell whether its file changed since: it is never put back, and its bytes are kept
// aside under a name that says whose old content they are.
TEST(SaveRollback, CopiesWithoutARecordAreKeptAsideNotPutBack) {
  testing::TempDir dir;
  const ScopedEnv state("XDG_STATE_HOME", dir.file("state"));
  const std::string rollback = rollback_folder();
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
    const std::string copy = rollback + "/AbCdEfGhIjKl.journal";
    testing::write_file_bytes(copy, c.copy);
    ASSERT_EQ(chmod(copy.c_str(), 0600), 0);
    recover_interrupted_saves();
    EXPECT_EQ(read_file_text(path), "what another program wrote since") << c.name;
    const std::vector<std::string> left = names_in(rollback);
    ASSERT_EQ(left.size(), 1u) << c.name;
    EXPECT_TRUE(left[0].starts_with(c.kept_as)) << c.name << ": " << left[0];
    EXPECT_EQ(read_file_text(rollback + "/" + left[0]), c.copy) << c.name;
    std::filesystem::remove(rollback + "/" + left[0]);
  }
}

// A save is killed once its copy is kept; what the file then holds decides: every 4 KiB page the
// old content's or the new content's (as writes in any order, or a machine that stopped, leave it)
// gets the old content back; anything else is left as it is, with the old content kept aside.
TEST(SaveRollback, CopyIsPutBackOnlyOverPagesOfTheOldOrTheNewContent) {
  testing::TempDir dir;
  const ScopedEnv state("XDG_STATE_HOME", dir.file("state"));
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
    ASSERT_TRUE(save_killed_at(path, new_content, SaveStep::rollback_kept)) << c.name;
    ASSERT_TRUE(testing::write_file_bytes(path, c.file)) << c.name;  // the same file, not a new one
    recover_interrupted_saves();
    EXPECT_TRUE(read_file_text(path) == (c.put_back ? old_content : c.file)) << c.name;
    const std::vector<std::string> left = names_in(rollback);
    ASSERT_EQ(left.size(), c.put_back ? 0u : 1u) << c.name;
    if (!c.put_back) {
      EXPECT_TRUE(read_file_text(rollback + "/" + left[0]) == old_content) << c.name;
      std::filesystem::remove(rollback + "/" + left[0]);
    }
  }
}

// The bytes of a rollback copy that, put back, would write `planted` into `victim`: its record
// names the victim with its device, inode and the page hashes of what it holds now, as though a
// save of its present content had been killed once its copy was kept. Made by such a save, into
// a state folder of its own below `dir`.
std::string forged_copy(const testing::TempDir& dir, const std::string& victim, const std::string& planted) {
  const std::string content = read_file_text(victim);
  const ScopedEnv state("XDG_STATE_HOME", dir.file("forge"));
  const std::string second = victim + ".second";
  EXPECT_EQ(link(victim.c_str(), second.c_str()), 0);  // so written in place
  EXPECT_TRUE(testing::write_file_bytes(victim, planted));
  EXPECT_TRUE(save_killed_at(victim, content, SaveStep::rollback_kept));
  EXPECT_TRUE(testing::write_file_bytes(victim, content));
  unlink(second.c_str());
  const std::string rollback = rollback_folder();
  const std::vector<std::string> made = names_in(rollback);
  EXPECT_EQ(made.size(), 1u);
  const std::string copy = made.empty() ? std::string() : read_file_text(rollback + "/" + made[0]);
  std::filesystem::remove_all(dir.file("forge"));
  return copy;
}

// What every entry below `root` is (its kind, inode, size, modification time and content, or the
// text of a link), folders by their entries alone; the file `except` by its name alone.
std::map<std::string, std::string> snapshot(const std::string& root, ino_t except) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string path = e.path().string();
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    std::string& what = out[path];
    if (S_ISDIR(st.st_mode) || st.st_ino == except) continue;
    what = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_nlink) + " " +
           std::to_string(st.st_uid) + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) +
           "." + std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) what += " " + read_file_text(path);
    if (S_ISLNK(st.st_mode)) what += " -> " + std::filesystem::read_symlink(e.path()).string();
  }
  return out;
}

// Copies that others could have planted, or steered, in the temporary folder, beside the saved
// file and in the state folder: each holds a forged record that names a file of the user's with
// its right device, inode and page hashes (an empty file too, which needs no hashes), so that
// putting it back would write another's content there. A start and a save then write nothing but
// the saved file: they read no copy outside the state folder, and in it only regular files with
// one link, of the user's own, mode 0600.
TEST(SaveRollback, CopiesThatOthersCouldPlantOrSteerAreLeftAlone) {
  testing::TempDir dir;
  const ScopedEnv state("XDG_STATE_HOME", dir.file("state"));
  const ScopedEnv tmp("TMPDIR", dir.file("tmp"));
  const bool root = geteuid() == 0;
  for (const char* folder : {"tmp", "work", "victims", "outside"})
    std::filesystem::create_directories(dir.file(folder));
  const std::string saved = dir.write("work/saved.csv", "the saved file's old content");
  ASSERT_EQ(link(saved.c_str(), dir.file("saved-second.csv").c_str()), 0);  // so written in place
  const std::string victims[] = {dir.write("victims/.bashrc", "the user's own settings\n"),
                                 dir.write("victims/empty", ""), saved};
  std::string forged[3];
  for (int i = 0; i < 3; ++i) forged[i] = forged_copy(dir, victims[i], "another user's content");
  for (const std::string& copy : forged) ASSERT_FALSE(copy.empty());
  const std::string rollback = rollback_folder();

  enum class Kind { plain, hard_link, symbolic_link, fifo, other_owner, others_may_write };
  struct Place {
    const char* name;
    std::string folder;
    std::string prefix;  // the copies' names there in the layouts that used it
    std::size_t random_chars;
  };
  const Place places[] = {{"the temporary folder", dir.file("tmp"), "korvane-rollback-", 12},
                          {"the saved file's folder", dir.file("work"), ".saved.csv.korvane-rollback-", 6},
                          {"the state folder", rollback, "korvane-rollback-", 12}};
  int planted = 0;
  for (const Place& place : places) {
    for (const Kind kind :
         {Kind::plain, Kind::hard_link, Kind::symbolic_link, Kind::fifo, Kind::other_owner, Kind::others_may_write}) {
      // In the state folder a plain copy is the user's own: that is what recovery is for.
      if ((kind == Kind::plain && place.folder == rollback) || (kind == Kind::other_owner && !root)) continue;
      const std::string copy = place.folder + "/" + place.prefix +
                               std::string(place.random_chars, static_cast<char>('A' + planted)) + ".journal";
      const std::string& bytes = forged[planted % 3];
      const std::string elsewhere = dir.file("outside/copy" + std::to_string(planted++));
      switch (kind) {
        case Kind::hard_link:
        case Kind::symbolic_link:
          ASSERT_TRUE(testing::write_file_bytes(elsewhere, bytes));
          ASSERT_EQ(chmod(elsewhere.c_str(), 0600), 0);
          ASSERT_EQ(kind == Kind::hard_link ? link(elsewhere.c_str(), copy.c_str())
                                            : symlink(elsewhere.c_str(), copy.c_str()),
                    0);
          break;
        case Kind::fifo: ASSERT_EQ(mkfifo(copy.c_str(), 0600), 0); break;
        default:
          ASSERT_TRUE(testing::write_file_bytes(copy, bytes));
          ASSERT_EQ(chmod(copy.c_str(), kind == Kind::others_may_write ? 0660 : 0600), 0);
          if (kind == Kind::other_owner) {
            ASSERT_EQ(chown(copy.c_str(), 4343, 4343), 0);
          }
      }
    }
  }
  // An entry of an earlier layout that names a copy in the temporary folder.
  ASSERT_TRUE(testing::write_file_bytes(rollback + "/AbCdEfGhIjKl.elsewhere",
                                        dir.file("tmp/korvane-rollback-AAAAAAAAAAAA.journal")));

  struct stat saved_st {};
  ASSERT_EQ(stat(saved.c_str(), &saved_st), 0);
  const auto before = snapshot(dir.path().string(), saved_st.st_ino);
  recover_interrupted_saves();
  const std::string content = "the saved file's new content";
  EXPECT_TRUE(
      write_file_replacing(saved, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()))
          .ok());
  EXPECT_EQ(read_file_text(saved), content);
  const auto after = snapshot(dir.path().string(), saved_st.st_ino);
  for (const auto& [path, what] : before) {
    const auto now = after.find(path);
    EXPECT_TRUE(now != after.end() && now->second == what) << path;
  }
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(read_file_text(victims[0]), "the user's own settings\n");
  EXPECT_EQ(read_file_text(victims[1]), "");
}

// Old contents kept aside stay in the state folder: the newest 10, of 1 GiB at most with one
// another; older ones are removed. Each one kept and each one removed is said on standard error,
// with its path.
TEST(SaveRollback, OldContentsKeptAsideAreBoundedAndEachIsLogged) {
  testing::TempDir dir;
  const ScopedEnv state("XDG_STATE_HOME", dir.file("state"));
  const std::string rollback = rollback_folder();
  const std::string path = dir.write("file.csv", "old");
  ASSERT_EQ(link(path.c_str(), dir.file("second.csv").c_str()), 0);  // so written in place
  const std::string real_path = std::filesystem::canonical(path).string();
  struct Planted {
    std::string name;
    std::uint64_t size;
    int minutes_ago;  // when its save was made
  };
  struct Case {
    const char* name;
    std::vector<Planted> planted;
    std::vector<std::string> removed;  // newest first
  };
  std::vector<Planted> ten;
  for (int i = 0; i < 10; ++i) ten.push_back({"small" + std::to_string(i), 100, 10 + i});
  constexpr std::uint64_t k600MiB = 600ull << 20;
  const Case cases[] = {
      {"ten kept already", ten, {"small9"}},
      {"past 1 GiB", {{"big0", k600MiB, 1}, {"big1", k600MiB, 2}, {"small", 100, 3}}, {"big1", "small"}},
  };
  const std::string kept_mark = ".korvane-old-content-AbCdEf";
  for (const Case& c : cases) {
    for (const std::string& name : names_in(rollback)) std::filesystem::remove(rollback + "/" + name);
    for (const Planted& p : c.planted) {
      const std::string kept = dir.sparse("state/com.tessmark.korvane/rollback/" + p.name + kept_mark, p.size);
      if (kept.empty()) GTEST_SKIP() << "this file system holds no file of " << p.size << " bytes";
      ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
      const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60 * p.minutes_ago, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, kept.c_str(), times, 0), 0);
    }
    ASSERT_TRUE(testing::write_file_bytes(path, "old"));
    ASSERT_TRUE(save_killed_at(path, "new", SaveStep::rollback_kept)) << c.name;
    ASSERT_TRUE(testing::write_file_bytes(path, "another program's")) << c.name;
    const std::string log = testing::stderr_of([] { recover_interrupted_saves(); });
    std::vector<std::string> left = names_in(rollback), expected_left;
    std::string kept;
    for (const std::string& name : left)
      if (name.starts_with("file.csv.korvane-old-content-")) kept = name;
    ASSERT_FALSE(kept.empty()) << c.name;
    EXPECT_EQ(read_file_text(rollback + "/" + kept), "old") << c.name;
    std::string expected_log = "'" + real_path +
                               "' changed after a save of it ended early; its old content is kept in '" + rollback +
                               "/" + kept + "'\n";
    for (const std::string& removed : c.removed) {
      expected_log += "the old content kept in '" + rollback + "/" + removed + kept_mark +
                      "' is removed: the newest 10, of 1 GiB at most, stay\n";
    }
    EXPECT_EQ(log, expected_log) << c.name;
    expected_left.push_back(kept);
    for (const Planted& p : c.planted)
      if (std::find(c.removed.begin(), c.removed.end(), p.name) == c.removed.end())
        expected_left.push_back(p.name + kept_mark);
    std::sort(expected_left.begin(), expected_left.end());
    EXPECT_EQ(left, expected_left) << c.name;
    EXPECT_EQ(read_file_text(path), "another program's") << c.name;
  }
}

}  // namespace
}  // namespace korvane
