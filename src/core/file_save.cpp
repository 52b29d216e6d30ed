#include "core/file_save.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "core/os_error.h"
#include "core/path_name.h"
#include "core/save_rollback.h"

namespace korvane {

Result<void> ScopedFd::close() {
  const int f = fd;
  fd = -1;
  if (::close(f) != 0 && errno != EINTR) return fail(last_os_error());
  return {};
}

Result<void> write_all_bytes(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    if (r == 0) return fail("failed to write whole buffer");
    done += static_cast<std::size_t>(r);
  }
  return {};
}

std::string name_within_limit(const std::string& folder, std::string_view name, std::size_t rest) {
  const long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::size_t limit = name_max > 0 ? static_cast<std::size_t>(name_max) : NAME_MAX;
  const std::size_t room = limit > rest ? limit - rest : 0;
  if (name.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name = name.substr(0, cut);
  }
  return std::string(name);
}

std::string random_name_chars(std::size_t n) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
  std::string s(n, 'x');
  for (char& c : s) c = kChars[rng() % (sizeof kChars - 1)];
  return s;
}

Result<void> sync_to_disk(int fd) {
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return fail(last_os_error());
  return {};
}

// A temporary file changed this recently may also be one whose save has closed it and is about to
// rename it.
bool changed_recently(const struct stat& st) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return st.st_mtim.tv_sec > now.tv_sec - 60;
}

namespace {

std::atomic<void (*)(SaveStep)> g_save_step_hook{nullptr};

void save_step(SaveStep step) {
  if (const auto hook = g_save_step_hook.load()) hook(step);
}

bool is_fifo_or_socket(mode_t mode) { return S_ISFIFO(mode) || S_ISSOCK(mode); }

// Makes room for `length` bytes from the start of the open regular file without changing its
// bytes or its size, so that writing them next cannot run out of space part-way. A file system
// that cannot reserve space (EOPNOTSUPP) is written without.
Result<void> reserve_length(int fd, std::uint64_t length) {
  if (length == 0) return {};
  if (length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return fail(os_error_text(EFBIG));
  for (;;) {
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) == 0) return {};
    if (errno == EINTR) continue;
    if (errno == EOPNOTSUPP) return {};
    return fail(last_os_error());
  }
}

// Writes the new content from the start of the open regular file, a MiB at a time, cuts the file
// to its length and puts it on disk.
Result<void> write_content_in_place(ScopedFd& file, const struct stat& old, std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    KORVANE_TRY_VOID(write_all_bytes(file.fd, bytes.subspan(at, std::min(kChunk, bytes.size() - at))));
    save_step(SaveStep::chunk_written);
  }
  if (static_cast<std::uint64_t>(old.st_size) > bytes.size() &&
      ::ftruncate(file.fd, static_cast<off_t>(bytes.size())) != 0)
    return fail(last_os_error());
  KORVANE_TRY_VOID(sync_to_disk(file.fd));
  return file.close();
}

// Takes the exclusive lock of the open file without waiting: flock locks an open file description,
// so every open of the file contends, in this process or another, through any of its names. A
// lock that another holds (another program, or another save of the file) refuses the save at
// once, and the window that asked for it never waits. A file system without such locks is written
// without.
Result<void> lock_for_writing(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return {};
    return fail(os_error_text(EWOULDBLOCK) +
                "; файлът се записва от друга програма, затова записът е отказан и файлът е оставен непроменен");
  }
}

// Another save of the file is refused while this one runs. The copies that saves of the file
// which ended early left are settled first, under the lock, so that none of them can later be put
// back over this save's content. The old content of the file is kept as a rollback copy before
// the new goes over it (the save is refused where no copy can be kept), and put back when the
// write fails part-way.
Result<void> write_regular_in_place(ScopedFd& file, const std::string& path, std::span<const std::uint8_t> bytes) {
  KORVANE_TRY_VOID(lock_for_writing(file.fd));
  // The lock stays with this duplicate, past the close that reports delayed write errors, until
  // the copy is removed or put back.
  const ScopedFd held{::fcntl(file.fd, F_DUPFD_CLOEXEC, 0)};
  if (held.fd < 0) return fail(last_os_error());
  auto state = StateFolder::open(/*make=*/true);
  if (!state.ok()) return fail(refused_without_copy(state.error()));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return fail(last_os_error());
  // Read through its path without links, which the copy records; the same file.
  const std::unique_ptr<char, decltype(&std::free)> absolute(::realpath(path.c_str(), nullptr), &std::free);
  if (!absolute) return fail(refused_without_copy(last_os_error()));
  const ScopedFd reader{::open(absolute.get(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW)};
  struct stat read_st {};
  if (reader.fd < 0 || ::fstat(reader.fd, &read_st) != 0) return fail(refused_without_copy(last_os_error()));
  if (read_st.st_dev != st.st_dev || read_st.st_ino != st.st_ino)
    return fail(refused_without_copy(os_error_text(ESTALE)));
  settle_copies_of(*state, reader.fd, file.fd, st);
  struct stat old {};
  if (::fstat(file.fd, &old) != 0) return fail(last_os_error());
  KORVANE_TRY_VOID(reserve_length(file.fd, bytes.size()));
  KORVANE_TRY(RollbackCopy copy, RollbackCopy::keep(*state, reader.fd, absolute.get(), old, bytes));
  save_step(SaveStep::rollback_kept);
  Result<void> written = write_content_in_place(file, old, bytes);
  if (written.ok()) {
    save_step(SaveStep::content_written);
    copy.discard();
    return written;
  }
  const std::string kept = copy.path();
  if (auto back = copy.put_back(held.fd); !back.ok()) {
    return fail(written.error() + "; старото съдържание не можа да бъде върнато (" + back.error() +
                "): то е запазено в '" + kept + "'");
  }
  return written;
}

// Open or create, following symbolic links, and write in place.
Result<void> write_in_place(const std::string& path, std::span<const std::uint8_t> bytes) {
  // Non-blocking, so that a FIFO that appeared since the caller looked fails (ENXIO without a
  // reader) instead of waiting for one.
  ScopedFd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666)};
  if (file.fd < 0) {
    const int error = errno;
    struct stat st {};
    if (error == ENXIO && ::stat(path.c_str(), &st) == 0 && is_fifo_or_socket(st.st_mode))
      return fail(os_error_text(EINVAL));
    return fail(os_error_text(error));
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return fail(last_os_error());
  if (is_fifo_or_socket(st.st_mode)) return fail(os_error_text(EINVAL));
  const int flags = ::fcntl(file.fd, F_GETFL);
  if (flags >= 0) ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
  if (S_ISREG(st.st_mode)) return write_regular_in_place(file, path, bytes);
  KORVANE_TRY_VOID(write_all_bytes(file.fd, bytes));
  return file.close();
}

constexpr std::size_t kTempRandomChars = 6;

constexpr std::string_view kTempMark = ".korvane-save-";

// ".NAME.korvane-save-": what every temporary file of the target NAME in `folder` starts with.
std::string temp_prefix(const std::string& folder, std::string_view base) {
  return "." + name_within_limit(folder, base, 1 + kTempMark.size() + kTempRandomChars) + std::string(kTempMark);
}

// Removes the temporary files of the target that saves which ended early left in `folder`: every
// one that no running save holds locked and that has not changed for a while.
void remove_stale_temps(const std::string& folder, const std::string& prefix) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const int dfd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.size() != prefix.size() + kTempRandomChars || !name.starts_with(prefix)) continue;
    ScopedFd temp{::openat(dfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat held {
    }, named{};
    if (temp.fd < 0 || ::fstat(temp.fd, &held) != 0 || changed_recently(held) ||
        ::flock(temp.fd, LOCK_EX | LOCK_NB) != 0)
      continue;
    if (S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        ::fstatat(dfd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev)
      ::unlinkat(dfd, entry->d_name, 0);
  }
  ::closedir(dir);
}

// A new temporary file beside the target, locked for as long as the save holds it; removed at the
// end of its scope unless it was renamed.
struct TempFile {
  std::string path;
  ScopedFd file;
  ~TempFile() { remove(); }
  void remove() {
    if (!path.empty()) ::unlink(path.c_str());
    path.clear();
  }
};

Result<void> create_temp(const std::string& path_prefix, mode_t mode, TempFile& temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = path_prefix + random_name_chars(kTempRandomChars);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      temp.file.fd = fd;
      temp.path = std::move(name);
      // Shared: another save's clean-up only tests for a lock, and waits for none.
      while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
      }
      return {};
    }
    if (errno != EEXIST) return fail(last_os_error());
  }
  return fail(os_error_text(EEXIST));
}

// A list of extended attribute names or a value, read by `get(buffer, size)` once its size is known
// (the system's limits keep it within 64 KiB); a list or value that grew meanwhile is read again.
template <typename Get>
std::optional<std::string> read_sized(const Get& get) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = get(nullptr, 0);
    if (size <= 0) return size < 0 ? std::nullopt : std::optional(std::string());
    std::string out(static_cast<std::size_t>(size), '\0');
    const ssize_t got = get(out.data(), out.size());
    if (got >= 0) {
      out.resize(static_cast<std::size_t>(got));
      return out;
    }
    if (errno != ERANGE) return std::nullopt;
  }
  return std::nullopt;
}

// The extended attributes of a file, read through `path` (a link at its end not followed) or,
// where it is null, through `fd`: names in order, and each one's value.
struct Attributes {
  const char* path;
  int fd;

  std::optional<std::vector<std::string>> names() const {
    const auto list = read_sized([this](char* buffer, std::size_t size) {
      return path ? ::llistxattr(path, buffer, size) : ::flistxattr(fd, buffer, size);
    });
    if (!list) return errno == ENOTSUP ? std::optional(std::vector<std::string>{}) : std::nullopt;
    std::vector<std::string> out;
    for (std::size_t at = 0; at < list->size();) {
      const std::size_t end = list->find('\0', at);
      out.push_back(list->substr(at, end - at));
      at = end == std::string::npos ? list->size() : end + 1;
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::optional<std::string> value(const std::string& name) const {
    return read_sized([&](char* buffer, std::size_t size) {
      return path ? ::lgetxattr(path, name.c_str(), buffer, size) : ::fgetxattr(fd, name.c_str(), buffer, size);
    });
  }
};

// Gives the temporary file `temp` all that the file `old` at `path` has besides its content: its
// group, its mode and every extended attribute (the ACL is one), and takes from it the attributes
// that the folder gave it and the old file lacks. False where any of that cannot be done, or a
// check after it finds it not done exactly (the system drops a set-group-ID bit, or keeps an
// attribute of its own, without failing).
bool take_metadata(const std::string& path, const struct stat& old, int temp) {
  struct stat now {};
  if (::fstat(temp, &now) != 0) return false;
  // The group first: changing it clears set-ID bits and some attributes.
  if (now.st_gid != old.st_gid && ::fchown(temp, static_cast<uid_t>(-1), old.st_gid) != 0) return false;
  const Attributes from{path.c_str(), -1}, to{nullptr, temp};
  const auto names = from.names();
  const auto given = to.names();
  if (!names || !given) return false;
  for (const std::string& name : *given)
    if (!std::binary_search(names->begin(), names->end(), name) && ::fremovexattr(temp, name.c_str()) != 0)
      return false;
  std::vector<std::string> values;
  for (const std::string& name : *names) {
    auto value = from.value(name);
    if (!value || ::fsetxattr(temp, name.c_str(), value->data(), value->size(), 0) != 0) return false;
    values.push_back(std::move(*value));
  }
  // The mode last: it also sets the ACL's mask, to the old file's, which is its group bits.
  if (::fchmod(temp, old.st_mode & 07777) != 0 || ::fstat(temp, &now) != 0) return false;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid || (now.st_mode & 07777) != (old.st_mode & 07777))
    return false;
  if (to.names() != names) return false;
  for (std::size_t i = 0; i < names->size(); ++i)
    if (to.value((*names)[i]) != values[i]) return false;
  return true;
}

// Puts the entries of the folder that holds `path` on disk: a rename in it is then kept.
Result<void> sync_folder_of(const std::string& path) {
  const ScopedFd folder{::open(entry_folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd < 0) return {};  // a folder the writer may not read has no descriptor to sync through
  return sync_to_disk(folder.fd);
}

// The content written to a temporary file renamed over the target; `old` is the file it
// replaces, if any. A temporary file that cannot be made is the save's failure: the target is
// not touched. Where the temporary file cannot take all that the old file has besides its
// content, the file is written in place instead.
Result<void> write_through_temp(const std::string& path, const struct stat* old, std::span<const std::uint8_t> bytes) {
  const PathEntry entry = path_entry(path);
  const std::string folder = entry_folder(path);
  const std::string prefix = temp_prefix(folder, entry.entry);
  remove_stale_temps(folder, prefix);
  TempFile temp;
  // A replacement stays private until it has the old file's mode; a new file gets what creating
  // it directly would give (the umask and the folder's default permissions).
  const std::string path_prefix = std::string(entry.folder) + prefix;
  KORVANE_TRY_VOID(create_temp(path_prefix, old ? 0600 : 0666, temp));
  KORVANE_TRY_VOID(write_all_bytes(temp.file.fd, bytes));
  if (old && !take_metadata(path, *old, temp.file.fd)) {
    temp.remove();
    return write_in_place(path, bytes);
  }
  // On disk before the rename, so that after a power cut the name holds the old content or the new.
  KORVANE_TRY_VOID(sync_to_disk(temp.file.fd));
  KORVANE_TRY_VOID(temp.file.close());
  save_step(SaveStep::temp_written);
  if (::rename(temp.path.c_str(), path.c_str()) != 0) return fail(last_os_error());
  temp.path.clear();
  return sync_folder_of(path);
}

// lstat, again while it finds a file with no link left: one that another save's rename took away
// between the look-up of its name and the reading of its attributes. The name then holds the
// other save's file.
int lstat_current(const std::string& path, struct stat& st) {
  for (int tries = 0;; ++tries) {
    const int r = ::lstat(path.c_str(), &st);
    if (r != 0 || st.st_nlink != 0 || !S_ISREG(st.st_mode) || tries == 100) return r;
  }
}

// Whether the writer may create and remove entries in the folder that holds `path`.
bool folder_writable(const std::string& path) {
  return ::faccessat(AT_FDCWD, entry_folder(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// The path that the chain of symbolic links at the last component of `path` ends at: each link's
// text read relative to the folder that holds the link. ELOOP after as many links as the system
// follows.
Result<std::string> final_link_target(std::string path) {
  for (int links = 0; links < 40; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string text(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    if (n < 0) return fail(last_os_error());
    if (static_cast<std::size_t>(n) >= text.size()) return fail(os_error_text(ENAMETOOLONG));
    text.resize(static_cast<std::size_t>(n));
    const std::string_view folder = path_entry(path).folder;
    path = text.starts_with('/') || folder.empty() ? text : std::string(folder) + text;
  }
  return fail(os_error_text(ELOOP));
}

// `entry` describes the file at `path`; `renamable` is false where `path` must stay what it is.
Result<void> replace_file(const std::string& path, const struct stat& entry, std::span<const std::uint8_t> bytes,
                          bool renamable = true) {
  if (S_ISDIR(entry.st_mode)) return fail(os_error_text(EISDIR));
  if (is_fifo_or_socket(entry.st_mode)) return fail(os_error_text(EINVAL));
  // A file that may not be written is not replaced either: opening it gives the refusal.
  if (renamable && S_ISREG(entry.st_mode) && entry.st_nlink == 1 && entry.st_uid == ::geteuid() &&
      ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 && folder_writable(path))
    return write_through_temp(path, &entry, bytes);
  return write_in_place(path, bytes);
}

}  // namespace

void set_save_step_hook(void (*hook)(SaveStep)) { g_save_step_hook = hook; }

Result<void> write_file_replacing(const std::string& path, std::span<const std::uint8_t> bytes) {
  if (path_has_nul(path)) return fail(kNulPathError);
  if (path.empty()) return fail(os_error_text(ENOENT));
  struct stat entry {};
  if (lstat_current(path, entry) != 0) {
    if (errno != ENOENT) return fail(last_os_error());
    if (path.back() != '/') return write_through_temp(path, nullptr, bytes);
    return write_in_place(path, bytes);
  }
  if (!S_ISLNK(entry.st_mode)) return replace_file(path, entry, bytes);
  KORVANE_TRY(const std::string target, final_link_target(path));
  struct stat followed {
  }, at_target{};
  if (::stat(path.c_str(), &followed) != 0) {
    // A dangling link: the file it names is created (through the link when it cannot be beside it).
    if (errno == ENOENT && !target.ends_with('/') && ::lstat(target.c_str(), &at_target) != 0 && errno == ENOENT)
      return write_through_temp(target, nullptr, bytes);
    return write_in_place(path, bytes);
  }
  // A link that the system follows to another file than its text names (one of /proc's) is
  // written through as it stands.
  if (lstat_current(target, at_target) != 0 || at_target.st_ino != followed.st_ino ||
      at_target.st_dev != followed.st_dev)
    return replace_file(path, followed, bytes, /*renamable=*/false);
  return replace_file(target, at_target, bytes);
}

}  // namespace korvane
