#include "commands/sync_commands.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "core/file_save.h"
#include "fixtures/invoke.h"
#include "fixtures/saves.h"
#include "fixtures/scoped_env.h"
#include "fixtures/temp_dir.h"

namespace korvane::commands {
namespace {

using testing::err;
using testing::Invoker;
using testing::ok;
using testing::read_file_bytes;
using testing::Reply;
using testing::ScopedEnv;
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

// Root ignores file and folder permissions: as root, `save` runs in a child process as another
// user, who is given `paths` (and the test folder may be entered).
constexpr uid_t kNobody = 65534;
bool as_plain_user(const TempDir& dir, const std::vector<std::string>& paths, const std::function<bool()>& save) {
  if (geteuid() != 0) return save();
  chmod(dir.path().c_str(), 0755);
  for (const std::string& p : paths)
    if (lchown(p.c_str(), kNobody, kNobody) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) _exit(setgid(kNobody) == 0 && setuid(kNobody) == 0 && save() ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SaveCommands, PermissionsAsOpeningTheFileWouldSeeThem) {
  TempDir dir;
  // A writable file in a folder the writer may not write: written in place.
  const std::string folder = dir.file("read-only");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string in_folder = dir.write("read-only/old.csv", "old content");
  // A file the writer may not write, in a folder it may: refused, left as it was.
  const std::string folder2 = dir.file("writable");
  ASSERT_EQ(mkdir(folder2.c_str(), 0755), 0);
  const std::string read_only = dir.write("writable/old.csv", "old content");
  ASSERT_EQ(chmod(read_only.c_str(), 0444), 0);
  // The writer's own state folder, for the copy of the file written in place.
  const std::string state_home = dir.file("state");
  ASSERT_EQ(mkdir(state_home.c_str(), 0700), 0);
  const ScopedEnv state("XDG_STATE_HOME", state_home);
  const bool saved = as_plain_user(dir, {folder, in_folder, folder2, read_only, state_home}, [&] {
    if (chmod(folder.c_str(), 0555) != 0) return false;
    Invoker invoker;
    return invoker.invoke("save_recorder_csv", save_args(in_folder, "[1,2]")) == ok("null") &&
           invoker.invoke("save_recorder_csv", save_args(read_only, "[1,2]")) ==
               err("Грешка при запис на CSV файла '" + read_only + "': Permission denied (os error 13)");
  });
  chmod(folder.c_str(), 0755);
  EXPECT_TRUE(saved);
  EXPECT_EQ(read_file_bytes(in_folder), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(read_file_bytes(read_only).size(), 11u);
}

struct stat stat_of(const std::string& path, bool follow = true) {
  struct stat st {};
  EXPECT_EQ(follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(SaveCommands, LinksDevicesFifosAndSocketsAsTheSystemTreatsThem) {
  TempDir dir;
  Invoker invoker;
  const std::string target = dir.write("target.png", "old");
  ASSERT_EQ(symlink("target.png", dir.file("link.png").c_str()), 0);
  ASSERT_EQ(symlink("created.png", dir.file("dangling.png").c_str()), 0);
  const std::string linked = dir.write("linked.png", "old");
  ASSERT_EQ(link(linked.c_str(), dir.file("other-name.png").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo.png").c_str(), 0644), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir.file("socket.png");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A name that leaves no room for a temporary name beside it.
  const std::string long_name = dir.write(std::string(250, 'n') + ".png", "old");
  const std::string fifo_error =
      "Грешка при запис на PNG файла '" + dir.file("fifo.png") + "': Invalid argument (os error 22)";

  struct Case {
    std::string path;
    Reply reply;
    std::string written;  // the file that then holds the bytes
  };
  const Case cases[] = {
      {dir.file("link.png"), ok("null"), target},
      {dir.file("dangling.png"), ok("null"), dir.file("created.png")},
      {linked, ok("null"), dir.file("other-name.png")},
      {dir.file("fifo.png"), err(fifo_error), ""},
      {socket_path, err("Грешка при запис на PNG файла '" + socket_path + "': Invalid argument (os error 22)"), ""},
      {"/dev/null", ok("null"), ""},
      {long_name, ok("null"), long_name},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(invoker.invoke("save_chart_image", save_args(c.path, "[1,2]")), c.reply) << c.path;
    if (!c.written.empty()) {
      EXPECT_EQ(read_file_bytes(c.written), (std::vector<std::uint8_t>{1, 2})) << c.path;
    }
  }
  ::close(sock);
  // The links are still links; the two names still name one file.
  EXPECT_TRUE(S_ISLNK(stat_of(dir.file("link.png"), false).st_mode));
  EXPECT_TRUE(S_ISLNK(stat_of(dir.file("dangling.png"), false).st_mode));
  EXPECT_EQ(stat_of(linked).st_ino, stat_of(dir.file("other-name.png")).st_ino);
  EXPECT_TRUE(S_ISFIFO(stat_of(dir.file("fifo.png")).st_mode));
  // A file of the proc file system is written as it stands (here the process's name, unchanged).
  const std::vector<std::uint8_t> name = read_file_bytes("/proc/self/comm");
  std::string bytes = "[";
  for (const std::uint8_t b : name) bytes += (bytes.size() > 1 ? "," : "") + std::to_string(b);
  EXPECT_EQ(invoker.invoke("save_chart_image", save_args("/proc/self/comm", bytes + "]")), ok("null"));
}

TEST(SaveCommands, ReplacedFileKeepsItsModeGroupAndOwner) {
  TempDir dir;
  Invoker invoker;
  const std::string own = dir.write("own.pdf", "old");
  ASSERT_EQ(chmod(own.c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  // Root can give files away: one of another group, one of another owner.
  if (root) {
    ASSERT_EQ(chown(own.c_str(), 0, 4242), 0);
  }
  const std::string foreign = dir.write("foreign.pdf", "old");
  if (root) {
    ASSERT_EQ(chown(foreign.c_str(), 4343, 4343), 0);
  }
  const ino_t foreign_inode = stat_of(foreign).st_ino;
  for (const std::string& path : {own, foreign})
    EXPECT_EQ(invoker.invoke("save_frequency_analysis_report", save_args(path, "[7]")), ok("null"));
  EXPECT_EQ(stat_of(own).st_mode & 07777, 0640u);
  EXPECT_EQ(read_file_bytes(own), (std::vector<std::uint8_t>{7}));
  EXPECT_EQ(read_file_bytes(foreign), (std::vector<std::uint8_t>{7}));
  if (!root) return;
  EXPECT_EQ(stat_of(own).st_gid, 4242u);
  EXPECT_EQ(stat_of(foreign).st_uid, 4343u);
  EXPECT_EQ(stat_of(foreign).st_gid, 4343u);
  EXPECT_EQ(stat_of(foreign).st_ino, foreign_inode);  // written in place
}

// The output of a shell command; none where it fails.
std::optional<std::string> output_of(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  return pclose(p) == 0 ? std::optional(out) : std::nullopt;
}

std::optional<std::string> attribute_of(const std::string& path, const char* name) {
  char value[256];
  const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::nullopt : std::optional(std::string(value, static_cast<std::size_t>(n)));
}

// A replace keeps what the file has besides its content: the entry of a named user in its ACL and
// a user.* attribute go with the new file, and an ACL that the folder would give a new file does
// not come with it. A file whose group the writer is not in cannot be given it by a new file, and
// is written in place, its group kept.
TEST(SaveCommands, ReplaceKeepsTheFilesAclAndAttributesOrWritesInPlace) {
  TempDir dir;
  if (!output_of("command -v setfacl getfacl >/dev/null 2>&1"))
    GTEST_SKIP() << "setfacl and getfacl are not installed (Debian package acl)";
  const std::string shared = dir.write("shared.pdf", "old"), plain = dir.write("plain.pdf", "old");
  ASSERT_EQ(chmod(shared.c_str(), 0640), 0);
  if (!output_of("setfacl -m u:nobody:r '" + shared + "' 2>&1")) GTEST_SKIP() << "this file system takes no ACL";
  if (setxattr(shared.c_str(), "user.note", "kept", 4, 0) != 0)
    GTEST_SKIP() << "this file system takes no user.* attribute: " << std::strerror(errno);
  // New files in the folder get a named user's entry; `plain` has none.
  ASSERT_TRUE(output_of("setfacl -d -m u:nobody:rw '" + dir.path().string() + "'"));
  const auto acl = [](const std::string& path) { return output_of("getfacl -c -p '" + path + "'"); };
  for (const std::string& path : {shared, plain}) {
    const auto acl_before = acl(path);
    ASSERT_TRUE(acl_before) << path;
    const struct stat before = stat_of(path);
    EXPECT_EQ(Invoker().invoke("save_frequency_analysis_report", save_args(path, "[7]")), ok("null")) << path;
    EXPECT_EQ(read_file_bytes(path), (std::vector<std::uint8_t>{7})) << path;
    EXPECT_NE(stat_of(path).st_ino, before.st_ino) << path;  // replaced, not written in place
    EXPECT_EQ(stat_of(path).st_mode, before.st_mode) << path;
    EXPECT_EQ(acl(path), acl_before) << path;
  }
  EXPECT_EQ(attribute_of(shared, "user.note"), "kept");
  EXPECT_EQ(attribute_of(plain, "user.note"), std::nullopt);
  if (geteuid() != 0) return;
  // As a plain user, a file of theirs whose group they are not in.
  const std::string other_group = dir.write("work/other-group.pdf", "old");
  const std::string state_home = dir.file("state");
  ASSERT_EQ(mkdir(state_home.c_str(), 0700), 0);
  const ScopedEnv state("XDG_STATE_HOME", state_home);
  ASSERT_EQ(chown(other_group.c_str(), kNobody, 4242), 0);
  const ino_t inode = stat_of(other_group).st_ino;
  const bool saved = as_plain_user(dir, {dir.file("work"), state_home}, [&] {
    return Invoker().invoke("save_recorder_csv", save_args(other_group, "[7]")) == ok("null");
  });
  EXPECT_TRUE(saved);
  EXPECT_EQ(read_file_bytes(other_group), (std::vector<std::uint8_t>{7}));
  EXPECT_EQ(stat_of(other_group).st_ino, inode);
  EXPECT_EQ(stat_of(other_group).st_gid, 4242u);
}

TEST(SaveCommands, TemporaryFilesAreNamedForTheirTargetAndStaleOnesRemoved) {
  TempDir dir;
  Invoker invoker;
  const std::string stale = dir.write(".chart.png.korvane-save-AbC123", "stale");
  const std::string held = dir.write(".chart.png.korvane-save-Held99", "held");
  const std::string young = dir.write(".chart.png.korvane-save-Young1", "young");
  const std::string other_target = dir.write(".other.png.korvane-save-AbC123", "other");
  const std::string not_ours = dir.write(".chart.png.korvane-save-toolong", "mine");
  // Left behind an hour ago; the young one may be a save's that has not locked it yet.
  const timespec an_hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  for (const std::string& old : {stale, held, other_target, not_ours})
    ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), an_hour_ago, 0), 0);
  // A save in progress holds its temporary file locked.
  const int lock = ::open(held.c_str(), O_RDONLY);
  ASSERT_EQ(flock(lock, LOCK_SH), 0);
  EXPECT_EQ(invoker.invoke("save_chart_image", save_args(dir.file("chart.png"), "[1]")), ok("null"));
  ::close(lock);
  EXPECT_FALSE(std::filesystem::exists(stale));
  for (const std::string& kept : {held, young, other_target, not_ours})
    EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
  EXPECT_EQ(entries(dir), 5u);
}

// A small tmpfs mounted on a folder for the test's life; mounted() false where this process may
// not mount one (not root, or no CAP_SYS_ADMIN in its container).
class SmallTmpfs {
 public:
  SmallTmpfs(const std::string& where, const std::string& options) : where_(where) {
    mkdir(where.c_str(), 0755);
    mounted_ = geteuid() == 0 && mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallTmpfs() {
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string where_;
  bool mounted_ = false;
};

// Fills the file system that holds `folder`: with bytes until no block is left, or with empty
// files until no inode is.
void fill_space(const std::string& folder) {
  const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::vector<char> block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}
void fill_inodes(const std::string& folder) {
  for (int i = 0;; ++i) {
    const int fd = ::open((folder + "/inode" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) break;
    ::close(fd);
  }
}

bool holds_temporary(const std::string& folder) {
  for (auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().find(".korvane-save-") != std::string::npos) return true;
  return false;
}

TEST(SaveCommands, SaveThatFindsNoRoomLeavesTheOldFileAsItWas) {
  TempDir dir;
  SmallTmpfs full(dir.file("full"), "size=256k,nr_inodes=64");
  SmallTmpfs no_inodes(dir.file("no-inodes"), "size=1m,nr_inodes=8");
  if (!full.mounted() || !no_inodes.mounted())
    GTEST_SKIP() << "no small tmpfs could be mounted here (that needs root with CAP_SYS_ADMIN)";
  const std::string old(20000, 'o');
  const auto make = [&](const std::string& path) {
    EXPECT_TRUE(testing::write_file_bytes(path, old)) << path;
    return path;
  };
  const std::string f = dir.file("full"), n = dir.file("no-inodes");
  const std::string linked = make(f + "/linked.png");
  ASSERT_EQ(link(linked.c_str(), (f + "/second-name.png").c_str()), 0);
  make(f + "/target.png");
  ASSERT_EQ(symlink("target.png", (f + "/link.png").c_str()), 0);
  const std::string foreign = make(f + "/foreign.png");
  ASSERT_EQ(chown(foreign.c_str(), 4343, 4343), 0);
  const std::string long_name = make(f + "/" + std::string(236, 'n') + ".png");
  const std::string single = make(n + "/single.png");
  fill_space(f);
  fill_inodes(n);

  const std::string no_space = "No space left on device (os error 28)";
  struct Case {
    std::string path;
    std::string old_file;  // the file that holds the old bytes
  };
  const Case cases[] = {
      {linked, f + "/second-name.png"},
      {f + "/link.png", f + "/target.png"},
      {foreign, foreign},
      {long_name, long_name},
      {single, single},
  };
  std::string payload = "[";
  for (int i = 0; i < 100000; ++i) payload += i ? ",7" : "7";
  payload += "]";
  Invoker invoker;
  for (const Case& c : cases) {
    EXPECT_EQ(invoker.invoke("save_chart_image", save_args(c.path, payload)),
              err("Грешка при запис на PNG файла '" + c.path + "': " + no_space))
        << c.path;
    const std::vector<std::uint8_t> now = read_file_bytes(c.old_file);
    EXPECT_EQ(std::string(now.begin(), now.end()), old) << c.path;
  }
  EXPECT_TRUE(S_ISLNK(stat_of(f + "/link.png", false).st_mode));
  EXPECT_EQ(stat_of(linked).st_ino, stat_of(f + "/second-name.png").st_ino);
  EXPECT_EQ(stat_of(foreign).st_uid, 4343u);
  EXPECT_FALSE(holds_temporary(f));
  EXPECT_FALSE(holds_temporary(n));
  // With room again, the same saves succeed.
  ASSERT_EQ(unlink((f + "/filler").c_str()), 0);
  ASSERT_EQ(unlink((n + "/inode0").c_str()), 0);
  for (const Case& c : cases) {
    EXPECT_EQ(invoker.invoke("save_chart_image", save_args(c.path, "[1,2]")), ok("null")) << c.path;
    EXPECT_EQ(read_file_bytes(c.old_file), (std::vector<std::uint8_t>{1, 2})) << c.path;
  }
}

// A report saved while files may grow to `limit` bytes at most: the write stops part-way there,
// as on a full disk.
Reply save_report_within(rlim_t limit, const std::string& path, const std::string& bytes) {
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = limit;
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  Reply reply = Invoker().invoke("save_frequency_analysis_report", save_args(path, bytes));
  setrlimit(RLIMIT_FSIZE, &old_limit);
  return reply;
}

TEST(SaveCommands, WriteFailingPartWayKeepsTheOldFileAndNoTemporary) {
  TempDir dir;
  const std::string path = dir.write("old.pdf", "old");
  Reply reply = save_report_within(4, path, "[1,2,3,4,5,6,7,8]");
  EXPECT_EQ(reply, err("Грешка при запис на PDF файла '" + path + "': File too large (os error 27)"));
  EXPECT_EQ(read_file_bytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(entries(dir), 1u);
}

// A file written in place whose write fails part-way gets its old content back from the copy the
// save kept.
TEST(SaveCommands, WriteInPlaceFailingPartWayPutsTheOldContentBack) {
  TempDir dir;
  const ScopedEnv state("XDG_STATE_HOME", dir.file("state"));
  const std::string path = dir.write("linked.pdf", "old");
  ASSERT_EQ(link(path.c_str(), dir.file("second-name.pdf").c_str()), 0);
  std::string bytes = "[1";
  for (int i = 1; i < 1000; ++i) bytes += ",2";
  bytes += "]";
  // The rollback copy (3 bytes and its record) fits; the new content does not.
  Reply reply = save_report_within(500, path, bytes);
  EXPECT_EQ(reply, err("Грешка при запис на PDF файла '" + path + "': File too large (os error 27)"));
  EXPECT_EQ(read_file_bytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find("korvane-"), std::string::npos) << e.path();
  EXPECT_EQ(stat_of(path).st_ino, stat_of(dir.file("second-name.pdf")).st_ino);
}

// The pipes of the overlap tests: the one that holds the file tells that it does and waits for
// the word to go on.
int g_held = -1, g_go = -1;

std::string byte_array(std::size_t n, int value) {
  std::string text = "[";
  for (std::size_t i = 0; i < n; ++i) text += (i ? "," : "") + std::to_string(value);
  return text + "]";
}

// Runs `command` on `args` in a child process with `hook` set; the child's exit status is 0 for
// a reply of null, 1 for any other.
pid_t save_in_child(const std::string& command, const std::string& args, void (*hook)(korvane::SaveStep),
                    std::initializer_list<int> close_fds) {
  const pid_t child = fork();
  if (child == 0) {
    for (const int fd : close_fds) ::close(fd);
    korvane::set_save_step_hook(hook);
    _exit(Invoker().invoke(command, args) == ok("null") ? 0 : 1);
  }
  return child;
}

int exit_status(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

const std::string kLockedText =
    "Resource temporarily unavailable (os error 11); файлът се записва от друга програма, затова записът е отказан "
    "и файлът е оставен непроменен";

// Two saves of one file that is written in place (it has a second name) overlap: while the first
// writes, the second is refused at once, by every command that saves, and the first ends well.
TEST(SaveCommands, SaveOfAFileThatAnotherSaveWritesIsRefusedAtOnce) {
  TempDir dir;
  const ScopedEnv state("XDG_STATE_HOME", dir.file("state"));
  const std::string path = dir.write("linked.bin", "old");
  ASSERT_EQ(link(path.c_str(), dir.file("second-name.bin").c_str()), 0);
  struct Case {
    const char* command;
    const char* kind;
  };
  const Case cases[] = {
      {"save_chart_image", "PNG"}, {"save_recorder_csv", "CSV"}, {"save_frequency_analysis_report", "PDF"}};
  for (const Case& c : cases) {
    int held[2], go[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(go), 0);
    g_held = held[1];
    g_go = go[0];
    const pid_t first = save_in_child(c.command, save_args(path, byte_array(2u << 20, 1)),
                                      [](korvane::SaveStep step) {
                                        if (step != korvane::SaveStep::chunk_written || g_held < 0)
                                          return;  // held at the first MiB only
                                        char word = 1;
                                        if (write(g_held, &word, 1) != 1 || read(g_go, &word, 1) != 1) _exit(2);
                                        g_held = -1;
                                      },
                                      {held[0], go[1]});
    ::close(held[1]);
    ::close(go[0]);
    char b = 0;
    const bool first_held = read(held[0], &b, 1) == 1;
    EXPECT_TRUE(first_held) << c.command;
    if (first_held) {
      EXPECT_EQ(Invoker().invoke(c.command, save_args(dir.file("second-name.bin"), "[2]")),
                err("Грешка при запис на " + std::string(c.kind) + " файла '" + dir.file("second-name.bin") +
                    "': " + kLockedText));
    }
    if (write(go[1], &b, 1) != 1) ADD_FAILURE() << "the first save is gone";
    ::close(go[1]);
    ::close(held[0]);
    EXPECT_EQ(exit_status(first), 0) << c.command;
    EXPECT_EQ(read_file_bytes(path), std::vector<std::uint8_t>(2u << 20, 1)) << c.command;
  }
  EXPECT_EQ(stat_of(path).st_ino, stat_of(dir.file("second-name.bin")).st_ino);
}

// A save of a file that another program holds locked is refused at once: the reply comes while the
// lock is still held, the file is left as it was and no copy of it is made.
TEST(SaveCommands, SaveOfAFileThatAnotherProgramHoldsLockedIsRefusedAtOnce) {
  TempDir dir;
  const ScopedEnv state("XDG_STATE_HOME", dir.file("state"));
  const std::string path = dir.write("linked.csv", "old");
  ASSERT_EQ(link(path.c_str(), dir.file("second-name.csv").c_str()), 0);
  int held[2], go[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    ::close(held[0]);
    ::close(go[1]);
    const int fd = ::open(dir.file("second-name.csv").c_str(), O_RDONLY | O_CLOEXEC);
    char word = 1;
    if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(held[1], &word, 1) != 1) _exit(2);
    (void)read(go[0], &word, 1);  // until the test closes its end
    _exit(0);
  }
  ::close(held[1]);
  ::close(go[0]);
  char b = 0;
  ASSERT_EQ(read(held[0], &b, 1), 1);
  EXPECT_EQ(Invoker().invoke("save_recorder_csv", save_args(path, "[1,2]")),
            err("Грешка при запис на CSV файла '" + path + "': " + kLockedText));
  EXPECT_EQ(read_file_bytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(testing::names_in(dir.file("state/com.tessmark.korvane/rollback")), std::vector<std::string>{});
  ::close(go[1]);
  ::close(held[0]);
  EXPECT_EQ(exit_status(other), 0);
  EXPECT_EQ(Invoker().invoke("save_recorder_csv", save_args(path, "[1,2]")), ok("null"));
}

// A save written in place whose old content the private state folder cannot take is refused
// before it writes, with the state folder's reason; nothing is written beside the file or in the
// temporary folder instead.
TEST(SaveCommands, SaveInPlaceWithoutAPrivateStateFolderIsRefused) {
  TempDir dir;
  const ScopedEnv tmp("TMPDIR", dir.file("tmp"));
  ASSERT_EQ(mkdir(dir.file("tmp").c_str(), 0755), 0);
  const std::string path = dir.write("work/old.png", "old content");
  ASSERT_EQ(link(path.c_str(), dir.file("work/second.png").c_str()), 0);  // so written in place
  const bool root = geteuid() == 0;
  const std::string uid = std::to_string(geteuid());
  SmallTmpfs no_inodes(dir.file("no-inodes"), "size=1m,nr_inodes=8");
  if (no_inodes.mounted()) fill_inodes(dir.file("no-inodes"));
  const auto where = [](const std::string& home) {
    return "в папката за състояние '" + home + "/com.tessmark.korvane/rollback': ";
  };
  // Each case makes its state home below the test folder and gives the reason of the refusal.
  struct Case {
    const char* name;
    std::function<std::string(const std::string& home)> make;
    bool runs = true;
    bool plain_user = false;  // as a user whom permissions bind (root is not one)
  };
  const std::string app = "/com.tessmark.korvane", rollback = app + "/rollback";
  const Case cases[] = {
      {"no state home",
       [](const std::string&) {
         unsetenv("XDG_STATE_HOME");
         unsetenv("HOME");
         return std::string("папка за състояние няма: не са зададени XDG_STATE_HOME и HOME");
       }},
      {"a state home below a file",
       [&](const std::string& home) {
         testing::write_file_bytes(home, "");
         setenv("XDG_STATE_HOME", (home + "/below").c_str(), 1);
         return where(home + "/below") + "Not a directory (os error 20)";
       }},
      {"a rollback folder that is a link",
       [&](const std::string& home) {
         std::filesystem::create_directories(home + app);
         mkdir((home + "/elsewhere").c_str(), 0700);
         symlink("../elsewhere", (home + rollback).c_str());
         return where(home) + "Not a directory (os error 20)";
       }},
      {"a link on the way to it",
       [&](const std::string& home) {
         std::filesystem::create_directories(home + "/elsewhere/rollback");
         chmod((home + "/elsewhere/rollback").c_str(), 0700);
         symlink("elsewhere", (home + app).c_str());
         return where(home) + "Not a directory (os error 20)";
       }},
      {"a rollback folder that others may read",
       [&](const std::string& home) {
         std::filesystem::create_directories(home + rollback);
         chmod((home + rollback).c_str(), 0755);
         return where(home) + "папката не е лична: собственик " + uid + ", права 0755 (нужни са собственик " + uid +
                " и права 0700)";
       }},
      {"a rollback folder of another user",
       [&](const std::string& home) {
         std::filesystem::create_directories(home + rollback);
         chmod((home + rollback).c_str(), 0700);
         chown((home + rollback).c_str(), 4343, 4343);
         return where(home) + "папката не е лична: собственик 4343, права 0700 (нужни са собственик " + uid +
                " и права 0700)";
       },
       root},
      {"a state home with no room for a folder",
       [&](const std::string&) {
         setenv("XDG_STATE_HOME", dir.file("no-inodes").c_str(), 1);
         return where(dir.file("no-inodes")) + "No space left on device (os error 28)";
       },
       no_inodes.mounted()},
      {"a state home that the user may not write",
       [&](const std::string& home) {
         unsetenv("XDG_STATE_HOME");
         setenv("HOME", home.c_str(), 1);
         std::filesystem::create_directories(home + "/.local/state");
         chmod((home + "/.local/state").c_str(), 0555);
         return where(home + "/.local/state") + "Permission denied (os error 13)";
       },
       true, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    if (!c.runs) continue;
    const ScopedEnv state("XDG_STATE_HOME", nullptr), home("HOME", nullptr);
    const std::string state_home = dir.file("home" + std::to_string(++round));
    setenv("XDG_STATE_HOME", state_home.c_str(), 1);
    const std::string reason = c.make(state_home);
    const Reply expected = err("Грешка при запис на PNG файла '" + path +
                               "': не можа да бъде запазено копие на старото съдържание на файла (" + reason +
                               "), затова записът е отказан и файлът е оставен непроменен");
    const auto refused = [&] {
      const Reply reply = Invoker().invoke("save_chart_image", save_args(path, "[1,2]"));
      EXPECT_EQ(reply, expected) << c.name << ": " << reply.text;
      return reply == expected;
    };
    if (c.plain_user) {
      const std::vector<std::string> theirs = {
          dir.file("work"), path, dir.file("tmp"), state_home, state_home + "/.local", state_home + "/.local/state"};
      EXPECT_TRUE(as_plain_user(dir, theirs, refused)) << c.name;
      chmod((state_home + "/.local/state").c_str(), 0755);
    } else {
      refused();
    }
    EXPECT_EQ(testing::read_file_text(path), "old content") << c.name;
    EXPECT_EQ(testing::names_in(dir.file("work")), (std::vector<std::string>{"old.png", "second.png"})) << c.name;
    EXPECT_EQ(testing::names_in(dir.file("tmp")), std::vector<std::string>{}) << c.name;
  }
}

TEST(SaveCommands, DeviceWriteFailureIsReported) {
  Invoker invoker;
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP();
  EXPECT_EQ(invoker.invoke("save_chart_image", save_args("/dev/full", "[1]")),
            err("Грешка при запис на PNG файла '/dev/full': No space left on device (os error 28)"));
}

}  // namespace
}  // namespace korvane::commands
