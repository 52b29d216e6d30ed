#include "core/save_rollback.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "core/file_io.h"
#include "core/os_error.h"

namespace korvane {
namespace {

constexpr std::string_view kPartial = ".partial";
constexpr std::string_view kJournal = ".journal";
constexpr std::string_view kMagic = "korvane rollback 1\n";
// Copies are made and put back through a buffer of this size, whatever the file's.
constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;

// $XDG_STATE_HOME (when absolute) or ~/.local/state, then the application's folder.
std::string rollback_folder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base;
  if (state && state[0] == '/') {
    base = state;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    base = std::string(home) + "/.local/state";
  } else {
    return {};
  }
  return base + "/com.tessmark.korvane/rollback";
}

// Makes the folder and those above it that are missing (the last one private to the user).
Result<void> make_folders(const std::string& folder) {
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), at == folder.size() ? 0700 : 0755) != 0 && errno != EEXIST) return fail(last_os_error());
  }
  return {};
}

Result<void> sync(int fd) {
  // File systems that cannot sync (EINVAL: a special file system) have nothing to put on disk.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return fail(last_os_error());
  return {};
}

void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string folder_part(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Copies `length` bytes from `from` at `from_offset` to `to` at `to_offset`.
Result<void> copy_range(int from, std::uint64_t from_offset, int to, std::uint64_t to_offset, std::uint64_t length) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, kCopyBuffer)));
  for (std::uint64_t done = 0; done < length;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, buffer.size()));
    ssize_t r;
    do r = ::pread(from, buffer.data(), n, static_cast<off_t>(from_offset + done));
    while (r < 0 && errno == EINTR);
    if (r < 0) return fail(last_os_error());
    if (r == 0) return fail("failed to fill whole buffer");
    const auto got = static_cast<std::size_t>(r);
    for (std::size_t put = 0; put < got;) {
      const ssize_t w = ::pwrite(to, buffer.data() + put, got - put, static_cast<off_t>(to_offset + done + put));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return fail(last_os_error());
      if (w == 0) return fail("failed to write whole buffer");
      put += static_cast<std::size_t>(w);
    }
    done += got;
  }
  return {};
}

// What a copy says it belongs to: "korvane rollback 1\n", then "DEV INO SIZE\n", then the length
// of the file's path, a line feed and the path, then a line feed and the old content.
struct Header {
  dev_t dev = 0;
  ino_t ino = 0;
  std::uint64_t size = 0;
  std::string path;
  std::uint64_t content_at = 0;  // where the old content starts in the copy
};

std::string header_text(const struct stat& file, const std::string& path) {
  return std::string(kMagic) + std::to_string(file.st_dev) + " " + std::to_string(file.st_ino) + " " +
         std::to_string(file.st_size) + "\n" + std::to_string(path.size()) + "\n" + path + "\n";
}

std::optional<Header> read_header(int fd) {
  char buffer[PATH_MAX + 128];
  ssize_t n;
  do n = ::pread(fd, buffer, sizeof buffer, 0);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return std::nullopt;
  const std::string_view text(buffer, static_cast<std::size_t>(n));
  if (!text.starts_with(kMagic)) return std::nullopt;
  std::size_t at = kMagic.size();
  // The numbers, each ended by the character given.
  const auto number = [&](std::uint64_t& out, char end) {
    const auto r = std::from_chars(text.data() + at, text.data() + text.size(), out);
    if (r.ec != std::errc() || r.ptr == text.data() + text.size() || *r.ptr != end) return false;
    at = static_cast<std::size_t>(r.ptr - text.data()) + 1;
    return true;
  };
  std::uint64_t dev = 0, ino = 0, length = 0;
  Header h;
  if (!number(dev, ' ') || !number(ino, ' ') || !number(h.size, '\n') || !number(length, '\n')) return std::nullopt;
  if (length > text.size() - at || at + length >= text.size() || text[at + length] != '\n') return std::nullopt;
  h.dev = static_cast<dev_t>(dev);
  h.ino = static_cast<ino_t>(ino);
  h.path = std::string(text.substr(at, length));
  h.content_at = at + length + 1;
  return h;
}

// Puts the old content that the copy `fd` holds back over its file; a file that is gone, or that
// another file has replaced, has nothing to get back.
Result<void> put_back_copy(int fd) {
  struct stat copy {};
  const std::optional<Header> h = read_header(fd);
  // A copy that reads as none (cut short on a disk that lost it) cannot be put back.
  if (!h || ::fstat(fd, &copy) != 0 || static_cast<std::uint64_t>(copy.st_size) != h->content_at + h->size) return {};
  const ScopedFd file{::open(h->path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
  if (file.fd < 0) {
    if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return {};
    return fail(last_os_error());
  }
  struct stat now {};
  if (::fstat(file.fd, &now) != 0) return fail(last_os_error());
  if (!S_ISREG(now.st_mode) || now.st_dev != h->dev || now.st_ino != h->ino) return {};
  KORVANE_TRY_VOID(copy_range(fd, h->content_at, file.fd, 0, h->size));
  if (::ftruncate(file.fd, static_cast<off_t>(h->size)) != 0) return fail(last_os_error());
  KORVANE_TRY_VOID(sync(file.fd));
  return {};
}

// Whether the copy named `name` in the folder `dfd` is still the one `fd` holds (its save, which
// removes it before letting it go, has not ended well meanwhile).
bool still_named(int dfd, const char* name, int fd) {
  struct stat held {
  }, named{};
  return ::fstat(fd, &held) == 0 && ::fstatat(dfd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

bool changed_within_a_minute(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return true;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return st.st_mtim.tv_sec > now.tv_sec - 60;
}

}  // namespace

RollbackCopy::~RollbackCopy() { discard(); }

RollbackCopy::RollbackCopy(RollbackCopy&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
  other.path_.clear();
  other.fd_ = -1;
}

RollbackCopy& RollbackCopy::operator=(RollbackCopy&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    other.path_.clear();
    other.fd_ = -1;
  }
  return *this;
}

void RollbackCopy::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

void RollbackCopy::discard() {
  if (fd_ < 0) return;
  // Removed while still locked: a recovery that then takes the lock finds the name gone.
  ::unlink(path_.c_str());
  sync_folder(folder_part(path_));
  close();
}

Result<void> RollbackCopy::put_back() {
  if (fd_ < 0) return {};
  auto back = put_back_copy(fd_);
  if (back.ok()) {
    discard();
    return {};
  }
  close();  // stays for the next save or start
  return std::move(back).take_failure();
}

Result<RollbackCopy> RollbackCopy::keep(const std::string& path, const struct stat& file) {
  const std::string folder = rollback_folder();
  if (folder.empty()) return fail(os_error_text(ENOENT));
  const std::unique_ptr<char, decltype(&std::free)> absolute(::realpath(path.c_str(), nullptr), &std::free);
  if (!absolute) return fail(last_os_error());
  const ScopedFd old{::open(absolute.get(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW)};
  if (old.fd < 0) return fail(last_os_error());
  struct stat now {};
  if (::fstat(old.fd, &now) != 0) return fail(last_os_error());
  if (now.st_dev != file.st_dev || now.st_ino != file.st_ino) return fail(os_error_text(ESTALE));
  KORVANE_TRY_VOID(make_folders(folder));

  RollbackCopy copy;
  std::string partial;
  for (int attempt = 0; attempt < 100 && copy.fd_ < 0; ++attempt) {
    partial = folder + "/" + random_name_chars(12) + std::string(kPartial);
    copy.fd_ = ::open(partial.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (copy.fd_ < 0 && errno != EEXIST) return fail(last_os_error());
  }
  if (copy.fd_ < 0) return fail(os_error_text(EEXIST));
  copy.path_ = partial;
  while (::flock(copy.fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
  const std::string header = header_text(now, absolute.get());
  Result<void> made =
      write_all_bytes(copy.fd_, std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size()));
  if (made.ok()) made = copy_range(old.fd, 0, copy.fd_, header.size(), static_cast<std::uint64_t>(now.st_size));
  if (made.ok()) made = sync(copy.fd_);
  const std::string journal = partial.substr(0, partial.size() - kPartial.size()) + std::string(kJournal);
  if (made.ok() && ::rename(partial.c_str(), journal.c_str()) != 0) made = fail(last_os_error());
  if (!made.ok()) {
    copy.discard();
    return std::move(made).take_failure();
  }
  copy.path_ = journal;
  sync_folder(folder);
  return copy;
}

void recover_interrupted_saves() {
  const std::string folder = rollback_folder();
  if (folder.empty()) return;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const int dfd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    const bool journal = name.ends_with(kJournal), partial = name.ends_with(kPartial);
    if (!journal && !partial) continue;
    const int fd = ::openat(dfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // Another save's while it holds it; a partial copy may be one whose save has not locked it yet.
    bool remove = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(dfd, entry->d_name, fd);
    if (remove && partial) remove = !changed_within_a_minute(fd);
    if (remove && journal) {
      const auto back = put_back_copy(fd);
      remove = back.ok();
    }
    if (remove) ::unlinkat(dfd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
  sync_folder(folder);
}

}  // namespace korvane
