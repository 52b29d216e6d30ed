#include "core/save_rollback.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "core/file_save.h"
#include "core/os_error.h"
#include "core/path_name.h"

namespace korvane {
namespace {

using u64 = std::uint64_t;

constexpr std::string_view kPartial = ".partial";
constexpr std::string_view kJournal = ".journal";
constexpr std::string_view kEntry = ".elsewhere";
constexpr std::string_view kCopyMark = "korvane-rollback-";
constexpr std::string_view kKeptMark = ".korvane-old-content-";
constexpr std::string_view kFormer = "korvane rollback 1\n";
constexpr std::string_view kFooterMark = "korvane rollback 2 ";
constexpr std::size_t kFooterSize = 32;  // the mark, 12 digits, a line feed
constexpr std::size_t kPage = 4096;
// Copies are made, checked and put back through buffers of this size, whatever the file's.
constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;
constexpr std::size_t kRandomChars = 6;

// $XDG_STATE_HOME (when absolute) or ~/.local/state, then the application's folder; empty when
// neither is set.
std::string state_folder() {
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

std::string temporary_folder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp");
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

void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Reads up to `n` bytes at `offset`, looping over short reads; the count read.
Result<std::size_t> read_at(int fd, u64 offset, std::uint8_t* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, buf + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail(last_os_error());
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

Result<void> write_at(int fd, u64 offset, std::span<const std::uint8_t> bytes) {
  for (std::size_t put = 0; put < bytes.size();) {
    const ssize_t w = ::pwrite(fd, bytes.data() + put, bytes.size() - put, static_cast<off_t>(offset + put));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return fail(last_os_error());
    if (w == 0) return fail("failed to write whole buffer");
    put += static_cast<std::size_t>(w);
  }
  return {};
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Copies `length` bytes from the start of `from` to the start of `to`.
Result<void> copy_start(int from, int to, u64 length) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<u64>(length, kCopyBuffer)));
  for (u64 done = 0; done < length;) {
    const auto n = static_cast<std::size_t>(std::min<u64>(length - done, buffer.size()));
    KORVANE_TRY(const std::size_t got, read_at(from, done, buffer.data(), n));
    if (got != n) return fail("failed to fill whole buffer");
    KORVANE_TRY_VOID(write_at(to, done, std::span(buffer.data(), n)));
    done += n;
  }
  return {};
}

// A 64-bit hash of one page (xxHash64's rounds over 8-byte words, then its avalanche): it tells a
// page from another by accident, which is all the check of a copy asks of it.
u64 page_hash(std::span<const std::uint8_t> bytes) {
  constexpr u64 kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full, kP3 = 0x165667B19E3779F9ull;
  u64 h = kP3 ^ bytes.size();
  const auto round = [&](u64 word) {
    h ^= std::rotl(word * kP2, 31) * kP1;
    h = std::rotl(h, 27) * kP1 + 0x85EBCA77C2B2AE63ull;
  };
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    u64 word;
    std::memcpy(&word, bytes.data() + at, 8);
    round(word);
  }
  if (at < bytes.size()) {
    u64 word = 0;
    std::memcpy(&word, bytes.data() + at, bytes.size() - at);
    round(word);
  }
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  return h ^ (h >> 32);
}

u64 page_count(u64 size) { return size / kPage + (size % kPage != 0 ? 1 : 0); }

// What a copy says of its save: the file (its path, device and inode), the old content's size
// and the new content's, whose page hashes follow the old content.
struct Record {
  dev_t dev = 0;
  ino_t ino = 0;
  u64 old_size = 0;
  u64 new_size = 0;
  std::string path;
};

// The page hashes, the record's text and the footer, as they follow the old content.
std::vector<std::uint8_t> record_bytes(const Record& r, std::span<const std::uint8_t> new_content) {
  const std::string text = std::to_string(r.dev) + " " + std::to_string(r.ino) + " " + std::to_string(r.old_size) +
                           " " + std::to_string(r.new_size) + "\n" + r.path + "\n";
  char footer[kFooterSize + 1];
  std::snprintf(footer, sizeof footer, "%s%012zu\n", kFooterMark.data(), text.size());
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(page_count(r.new_size)) * 8 + text.size() + kFooterSize);
  for (std::size_t at = 0; at < new_content.size(); at += kPage) {
    const u64 h = page_hash(new_content.subspan(at, std::min(kPage, new_content.size() - at)));
    for (int byte = 0; byte < 8; ++byte) out.push_back(static_cast<std::uint8_t>(h >> (8 * byte)));
  }
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), footer, footer + kFooterSize);
  return out;
}

enum class CopyKind { record, former, unreadable };

struct ReadRecord {
  CopyKind kind = CopyKind::unreadable;
  Record record;  // for `former`, just the path
};

// The path that a copy of the earlier layout names: "korvane rollback 1\n", "DEV INO SIZE\n", the
// path's length, a line feed and the path.
std::string former_copy_path(std::string_view head) {
  std::size_t at = head.find('\n', kFormer.size());
  if (at == std::string_view::npos) return {};
  std::size_t length = 0;
  const char* start = head.data() + at + 1;
  const auto r = std::from_chars(start, head.data() + head.size(), length);
  if (r.ec != std::errc() || r.ptr == head.data() + head.size() || *r.ptr != '\n') return {};
  at = static_cast<std::size_t>(r.ptr - head.data()) + 1;
  return length <= head.size() - at ? std::string(head.substr(at, length)) : std::string();
}

ReadRecord read_record(int fd, u64 copy_size) {
  ReadRecord out;
  std::uint8_t head[PATH_MAX + 128];
  auto got = read_at(fd, 0, head, std::min<u64>(copy_size, sizeof head));
  if (!got.ok()) return out;
  const std::string_view head_text(reinterpret_cast<const char*>(head), *got);
  if (head_text.starts_with(kFormer)) {
    out.kind = CopyKind::former;
    out.record.path = former_copy_path(head_text);
    return out;
  }
  char footer[kFooterSize];
  if (copy_size < kFooterSize) return out;
  auto footer_got = read_at(fd, copy_size - kFooterSize, reinterpret_cast<std::uint8_t*>(footer), kFooterSize);
  if (!footer_got.ok() || *footer_got != kFooterSize) return out;
  const std::string_view f(footer, kFooterSize);
  std::size_t text_size = 0;
  const char* digits = footer + kFooterMark.size();
  if (!f.starts_with(kFooterMark) || f.back() != '\n' ||
      std::from_chars(digits, footer + kFooterSize - 1, text_size).ptr != footer + kFooterSize - 1 ||
      text_size > PATH_MAX + 100 || text_size > copy_size - kFooterSize)
    return out;
  std::string text(text_size, '\0');
  const u64 text_at = copy_size - kFooterSize - text_size;
  auto text_got = read_at(fd, text_at, reinterpret_cast<std::uint8_t*>(text.data()), text_size);
  if (!text_got.ok() || *text_got != text_size) return out;
  const std::size_t line = text.find('\n');
  if (line == std::string::npos || text.back() != '\n' || line + 1 == text.size()) return out;
  Record& r = out.record;
  unsigned long long dev = 0, ino = 0, old_size = 0, new_size = 0;
  if (std::sscanf(text.substr(0, line).c_str(), "%llu %llu %llu %llu", &dev, &ino, &old_size, &new_size) != 4)
    return out;
  r.dev = static_cast<dev_t>(dev);
  r.ino = static_cast<ino_t>(ino);
  r.old_size = old_size;
  r.new_size = new_size;
  r.path = text.substr(line + 1, text.size() - line - 2);
  // The old content and the hashes fill what lies before the text, exactly.
  if (r.old_size > text_at || page_count(r.new_size) > (text_at - r.old_size) / 8 ||
      r.old_size + page_count(r.new_size) * 8 != text_at || !r.path.starts_with('/'))
    return out;
  out.kind = CopyKind::record;
  return out;
}

// Whether the file `target` (`size` bytes) is in a state that the save of `r` may have left: a
// size it could have given, and every page the old content's (held at the start of `copy`) or the
// new content's (by its hash), a page that holds the new content's end followed by the old bytes.
Result<bool> left_by_its_save(int copy, const Record& r, int target, u64 size) {
  if (size != r.new_size && size != r.old_size && !(size > r.old_size && size < r.new_size)) return false;
  std::vector<std::uint8_t> now(kCopyBuffer), old(kCopyBuffer), hashes(kCopyBuffer / kPage * 8);
  std::size_t old_n = 0;  // the old content's bytes in the window
  const auto same_as_old = [&](std::size_t from, std::size_t to) {
    return to <= old_n && std::memcmp(now.data() + from, old.data() + from, to - from) == 0;
  };
  for (u64 window = 0; window < size; window += kCopyBuffer) {
    const auto n = static_cast<std::size_t>(std::min<u64>(size - window, kCopyBuffer));
    KORVANE_TRY(const std::size_t got, read_at(target, window, now.data(), n));
    if (got != n) return false;  // shrank meanwhile
    old_n = static_cast<std::size_t>(window < r.old_size ? std::min<u64>(r.old_size - window, n) : 0);
    KORVANE_TRY(const std::size_t old_got, read_at(copy, window, old.data(), old_n));
    if (old_got != old_n) return false;
    const u64 first_page = window / kPage;
    const auto hash_n = static_cast<std::size_t>(
        std::min<u64>(page_count(r.new_size) - std::min(page_count(r.new_size), first_page), hashes.size() / 8));
    KORVANE_TRY(const std::size_t hash_got, read_at(copy, r.old_size + first_page * 8, hashes.data(), hash_n * 8));
    if (hash_got != hash_n * 8) return false;
    for (std::size_t a = 0; a < n; a += kPage) {
      const std::size_t b = std::min(a + kPage, n);
      if (same_as_old(a, b)) continue;
      const u64 page_at = window + a;
      if (page_at >= r.new_size) return false;
      // The page of the new content, whole where the file holds it, then the old bytes after it.
      const std::size_t new_end = static_cast<std::size_t>(std::min<u64>(r.new_size - window, n));
      const std::size_t e = std::min(b, new_end);
      if (e - a != std::min<u64>(kPage, r.new_size - page_at)) return false;
      u64 stored = 0;
      const std::size_t slot = a / kPage * 8;
      for (int byte = 0; byte < 8; ++byte) stored |= u64{hashes[slot + static_cast<std::size_t>(byte)]} << (8 * byte);
      if (page_hash(std::span(now.data() + a, e - a)) != stored || (e < b && !same_as_old(e, b))) return false;
    }
  }
  return true;
}

enum class Outcome { put_back, keep_aside, leave };

// What becomes of the copy `copy` (locked by the caller): its old content put back over its file,
// the copy kept aside (its file is gone or was changed since, or it holds no record), or left as
// it is for a later try (its file is held by a running save, or cannot be opened or read now).
Outcome settle(int copy, const ReadRecord& read) {
  if (read.kind != CopyKind::record) return Outcome::keep_aside;
  const Record& r = read.record;
  const ScopedFd file{::open(r.path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
  if (file.fd < 0) return errno == ENOENT || errno == ELOOP || errno == ENOTDIR ? Outcome::keep_aside : Outcome::leave;
  struct stat now {};
  if (::fstat(file.fd, &now) != 0) return Outcome::leave;
  if (!S_ISREG(now.st_mode) || now.st_dev != r.dev || now.st_ino != r.ino) return Outcome::keep_aside;
  if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) return Outcome::leave;
  const auto left = left_by_its_save(copy, r, file.fd, static_cast<u64>(now.st_size));
  if (!left.ok()) return Outcome::leave;
  if (!*left) return Outcome::keep_aside;
  if (!copy_start(copy, file.fd, r.old_size).ok() || ::ftruncate(file.fd, static_cast<off_t>(r.old_size)) != 0 ||
      !sync_to_disk(file.fd).ok())
    return Outcome::leave;
  return Outcome::put_back;
}

// Renames the copy `name` in `dfd` to "NAME.korvane-old-content-XXXXXX" after the file it was
// taken of, then cuts it to the old content; false when no name could be given to it.
bool keep_aside(int dfd, const std::string& folder, const char* name, int copy, const ReadRecord& read) {
  const std::string of =
      read.record.path.empty() ? std::string("unknown") : std::string(path_entry(read.record.path).entry);
  const std::string base = name_within_limit(folder, of, kKeptMark.size() + kRandomChars);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string kept = base + std::string(kKeptMark) + random_name_chars(kRandomChars);
    if (::renameat2(dfd, name, dfd, kept.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) continue;
      // A file system without the no-replace rename: the name was just seen to be free.
      if ((errno != EINVAL && errno != ENOSYS) || ::faccessat(dfd, kept.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0 ||
          ::renameat(dfd, name, dfd, kept.c_str()) != 0)
        return false;
    }
    if (read.kind == CopyKind::record && ::ftruncate(copy, static_cast<off_t>(read.record.old_size)) == 0)
      (void)sync_to_disk(copy);
    sync_folder(folder);
    return true;
  }
  return false;
}

// Whether the copy named `name` in the folder `dfd` is still the one `fd` holds (its save, which
// removes it before letting it go, has not ended well meanwhile).
bool still_named(int dfd, const char* name, int fd) {
  struct stat held {
  }, named{};
  return ::fstat(fd, &held) == 0 && ::fstatat(dfd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

// Settles the copy `name` in `folder` (`dfd`): put back or kept aside once its save is over, or
// removed where it is a stale partial one. Outside the user's own state folder (`own_folder`),
// where others may write, only the user's own copies count: a copy says which file to write.
void recover_copy(int dfd, const std::string& folder, const char* name, bool own_folder) {
  const std::string_view n(name);
  const bool journal = n.ends_with(kJournal);
  const ScopedFd copy{::openat(dfd, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  struct stat st {};
  // Another save's while it holds it; a partial copy may be one whose save has not locked it yet.
  if (copy.fd < 0 || ::fstat(copy.fd, &st) != 0 || !S_ISREG(st.st_mode) || (!own_folder && st.st_uid != ::geteuid()) ||
      ::flock(copy.fd, LOCK_EX | LOCK_NB) != 0 || !still_named(dfd, name, copy.fd))
    return;
  if (!journal) {
    if (!changed_recently(st)) ::unlinkat(dfd, name, 0);
    return;
  }
  const ReadRecord read = read_record(copy.fd, static_cast<u64>(st.st_size));
  switch (settle(copy.fd, read)) {
    case Outcome::put_back:
      ::unlinkat(dfd, name, 0);
      sync_folder(folder);
      break;
    case Outcome::keep_aside: keep_aside(dfd, folder, name, copy.fd, read); break;
    case Outcome::leave: break;
  }
}

bool is_copy_name(std::string_view name, bool any_name) {
  return (name.ends_with(kJournal) || name.ends_with(kPartial)) &&
         (any_name || name.find(kCopyMark) != std::string_view::npos);
}

// Settles the copies in `folder`: every ".journal" and ".partial" one in the state folder
// (`state`), those named as copies elsewhere.
void recover_folder(const std::string& folder, bool state) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir))
    if (is_copy_name(entry->d_name, state)) names.emplace_back(entry->d_name);
  for (const std::string& name : names) recover_copy(::dirfd(dir), folder, name.c_str(), state);
  ::closedir(dir);
}

// Settles the copies that the state folder's entries name, and removes the entries whose copy is
// gone (put back, kept aside or removed by its save).
void recover_entries(const std::string& state) {
  DIR* dir = ::opendir(state.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir))
    if (std::string_view(entry->d_name).ends_with(kEntry)) names.emplace_back(entry->d_name);
  const int dfd = ::dirfd(dir);
  for (const std::string& name : names) {
    const ScopedFd entry{::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat st {};
    if (entry.fd < 0 || ::fstat(entry.fd, &st) != 0) continue;
    std::string copy(PATH_MAX, '\0');
    const auto got = read_at(entry.fd, 0, reinterpret_cast<std::uint8_t*>(copy.data()), copy.size());
    if (!got.ok()) continue;
    copy.resize(*got);
    const bool names_a_copy =
        copy.starts_with('/') && !path_has_nul(copy) && is_copy_name(path_entry(copy).entry, false);
    if (names_a_copy) {
      const std::string folder = parent_folder(copy);
      if (DIR* at = ::opendir(folder.c_str())) {
        recover_copy(::dirfd(at), folder, std::string(path_entry(copy).entry).c_str(), false);
        ::closedir(at);
      }
    }
    struct stat copy_st {};
    // An entry is written just after its copy was made: one that names none yet may be that young.
    const bool gone = names_a_copy ? ::lstat(copy.c_str(), &copy_st) != 0 && errno == ENOENT : !changed_recently(st);
    if (gone) ::unlinkat(dfd, name.c_str(), 0);
  }
  ::closedir(dir);
}

// A new file in `folder` named `prefix` + random characters + `suffix`, opened for reading and
// writing and locked.
Result<std::pair<std::string, int>> create_locked(const std::string& folder, const std::string& prefix,
                                                  std::size_t random_chars, std::string_view suffix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = folder + "/" + prefix + random_name_chars(random_chars) + std::string(suffix);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
      }
      return std::pair{std::move(path), fd};
    }
    if (errno != EEXIST) return fail(last_os_error());
  }
  return fail(os_error_text(EEXIST));
}

// The places a copy may go, in the order they are tried.
enum class Place { state, beside, temporary };

// Where in `folder` copies of the file named `file_name` go: their name up to the random part.
std::string copy_prefix(Place place, const std::string& folder, const std::string& file_name) {
  if (place != Place::beside) return std::string(kCopyMark);
  constexpr std::size_t rest = 2 + kCopyMark.size() + kRandomChars + kPartial.size();
  return "." + name_within_limit(folder, file_name, rest) + "." + std::string(kCopyMark);
}

}  // namespace

RollbackCopy::~RollbackCopy() { discard(); }

RollbackCopy::RollbackCopy(RollbackCopy&& other) noexcept
    : path_(std::move(other.path_)), entry_(std::move(other.entry_)), fd_(other.fd_), old_size_(other.old_size_) {
  other.path_.clear();
  other.entry_.clear();
  other.fd_ = -1;
}

RollbackCopy& RollbackCopy::operator=(RollbackCopy&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::move(other.path_);
    entry_ = std::move(other.entry_);
    fd_ = other.fd_;
    old_size_ = other.old_size_;
    other.path_.clear();
    other.entry_.clear();
    other.fd_ = -1;
  }
  return *this;
}

void RollbackCopy::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
  entry_.clear();
}

void RollbackCopy::discard() {
  if (fd_ < 0) return;
  // Removed while still locked: a recovery that then takes the lock finds the name gone.
  ::unlink(path_.c_str());
  sync_folder(parent_folder(path_));
  if (!entry_.empty()) ::unlink(entry_.c_str());
  close();
}

Result<void> RollbackCopy::put_back(int target) {
  if (fd_ < 0) return {};
  Result<void> back = copy_start(fd_, target, old_size_);
  if (back.ok() && ::ftruncate(target, static_cast<off_t>(old_size_)) != 0) back = fail(last_os_error());
  if (back.ok()) back = sync_to_disk(target);
  if (back.ok()) {
    discard();
    return {};
  }
  close();  // stays for the next save or start
  return back;
}

Result<RollbackCopy> RollbackCopy::keep(const std::string& path, const struct stat& file,
                                        std::span<const std::uint8_t> new_content) {
  const std::string unchanged = "), затова записът е отказан и файлът е оставен непроменен";
  const std::string refused = "не можа да бъде запазено копие на старото съдържание на файла (";
  const std::unique_ptr<char, decltype(&std::free)> absolute(::realpath(path.c_str(), nullptr), &std::free);
  if (!absolute) return fail(refused + last_os_error() + unchanged);
  const ScopedFd old{::open(absolute.get(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW)};
  if (old.fd < 0) return fail(refused + last_os_error() + unchanged);
  struct stat now {};
  if (::fstat(old.fd, &now) != 0) return fail(refused + last_os_error() + unchanged);
  if (now.st_dev != file.st_dev || now.st_ino != file.st_ino) return fail(refused + os_error_text(ESTALE) + unchanged);

  const Record record{now.st_dev, now.st_ino, static_cast<u64>(now.st_size), new_content.size(), absolute.get()};
  const std::vector<std::uint8_t> tail = record_bytes(record, new_content);
  const std::string state = state_folder();
  std::string reasons;
  for (const Place place : {Place::state, Place::beside, Place::temporary}) {
    const std::string folder = place == Place::state    ? state
                               : place == Place::beside ? parent_folder(record.path)
                                                        : temporary_folder();
    const std::string where = place == Place::state    ? "в папката за състояние '" + folder + "': "
                              : place == Place::beside ? "в папката на файла '" + folder + "': "
                                                       : "във временната папка '" + folder + "': ";
    if (!reasons.empty()) reasons += "; ";
    if (folder.empty()) {
      reasons += "папка за състояние няма: не са зададени XDG_STATE_HOME и HOME";
      continue;
    }
    if (place == Place::state) {
      if (auto made = make_folders(folder); !made.ok()) {
        reasons += where + made.error();
        continue;
      }
    }
    const std::size_t random_chars = place == Place::beside ? kRandomChars : 12;
    auto created = create_locked(folder, copy_prefix(place, folder, std::string(path_entry(record.path).entry)),
                                 random_chars, kPartial);
    if (!created.ok()) {
      reasons += where + created.error();
      continue;
    }
    RollbackCopy copy;
    copy.path_ = created->first;
    copy.fd_ = created->second;
    copy.old_size_ = record.old_size;
    Result<void> made = copy_start(old.fd, copy.fd_, record.old_size);
    if (made.ok()) made = write_at(copy.fd_, record.old_size, tail);
    if (made.ok()) made = sync_to_disk(copy.fd_);
    const std::string journal = copy.path_.substr(0, copy.path_.size() - kPartial.size()) + std::string(kJournal);
    if (made.ok() && ::rename(copy.path_.c_str(), journal.c_str()) != 0) made = fail(last_os_error());
    if (!made.ok()) {
      copy.discard();
      reasons += where + made.error();
      continue;
    }
    copy.path_ = journal;
    sync_folder(folder);
    // Named in the state folder too, where it can take an entry, so that the start finds it.
    if (place != Place::state && !state.empty() && make_folders(state).ok()) {
      if (auto entry = create_locked(state, "", 12, kEntry); entry.ok()) {
        const ScopedFd entry_fd{entry->second};
        if (write_at(entry_fd.fd, 0, bytes_of(journal)).ok()) {
          copy.entry_ = entry->first;
        } else {
          ::unlink(entry->first.c_str());
        }
      }
    }
    return copy;
  }
  return fail(refused + reasons + unchanged);
}

void recover_interrupted_saves(const std::string& target) {
  std::vector<std::string> done;
  const auto once = [&](const std::string& folder) {
    if (folder.empty() || std::find(done.begin(), done.end(), folder) != done.end()) return false;
    done.push_back(folder);
    return true;
  };
  if (const std::string state = state_folder(); once(state)) {
    recover_folder(state, /*state=*/true);
    recover_entries(state);
    sync_folder(state);
  }
  if (const std::string tmp = temporary_folder(); once(tmp)) recover_folder(tmp, /*state=*/false);
  if (target.empty() || path_has_nul(target)) return;
  // The folder of the file the path ends at, or of the path where it names no file (yet).
  std::unique_ptr<char, decltype(&std::free)> absolute(::realpath(target.c_str(), nullptr), &std::free);
  std::string beside = absolute ? parent_folder(absolute.get()) : std::string();
  if (!absolute) {
    absolute.reset(::realpath(entry_folder(target).c_str(), nullptr));
    if (absolute) beside = absolute.get();
  }
  if (once(beside)) recover_folder(beside, /*state=*/false);
}

}  // namespace korvane
