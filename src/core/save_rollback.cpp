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
#include <utility>
#include <vector>

#include "core/os_error.h"
#include "core/path_name.h"

namespace korvane {
namespace {

using u64 = std::uint64_t;

constexpr std::string_view kAppFolder = "com.tessmark.korvane";
constexpr std::string_view kRollbackFolder = "rollback";
constexpr std::string_view kPartial = ".partial";
constexpr std::string_view kJournal = ".journal";
constexpr std::string_view kCopyMark = "korvane-rollback-";
constexpr std::string_view kKeptMark = ".korvane-old-content-";
constexpr std::string_view kFormer = "korvane rollback 1\n";
constexpr std::string_view kFooterMark = "korvane rollback 2 ";
constexpr std::size_t kFooterSize = 32;  // the mark, 12 digits, a line feed
constexpr std::size_t kPage = 4096;
// Copies are made, checked and put back through buffers of this size, whatever the file's.
constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;
constexpr std::size_t kCopyRandomChars = 12;
constexpr std::size_t kKeptRandomChars = 6;
// The old contents kept aside: the newest this many, of this many bytes at most with one another.
constexpr std::size_t kKeptCount = 10;
constexpr u64 kKeptBytes = u64{1} << 30;

// $XDG_STATE_HOME (when absolute) or ~/.local/state; empty when neither is set.
std::string state_home() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') return state;
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::string(home) + "/.local/state";
  return {};
}

// Makes the folder and those above it that are missing, each private to the user.
Result<void> make_folders(const std::string& folder) {
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return fail(last_os_error());
  }
  return {};
}

// Why the folder `st` describes is not the user's private folder.
std::string not_private(const struct stat& st) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return "папката не е лична: собственик " + std::to_string(st.st_uid) + ", права " + mode + " (нужни са собственик " +
         std::to_string(::geteuid()) + " и права 0700)";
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

// Whether the opened entry is a copy that the user's own saves made: a regular file with one
// link, owned by the user, mode 0600. A link to another file, another user's file or a file that
// others may write is no copy, whatever it holds.
bool is_own_copy(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0600;
}

// Whether the entry `name` in the folder `dfd` is still the file `fd` holds (its save, which
// removes it before letting it go, has not ended well meanwhile).
bool still_named(int dfd, const char* name, int fd) {
  struct stat held {
  }, named{};
  return ::fstat(fd, &held) == 0 && ::fstatat(dfd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

// The copy `name` of the state folder `dfd`, opened and locked for settling (`st` then describes
// it): none where it is no copy of the user's own (a name that is no regular file is not even
// opened), where a running save holds it, or where it is gone meanwhile.
ScopedFd open_copy(int dfd, const std::string& name, struct stat& st) {
  struct stat named {};
  if (::fstatat(dfd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) return {};
  ScopedFd copy{::openat(dfd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (copy.fd < 0 || ::fstat(copy.fd, &st) != 0 || !is_own_copy(st) || ::flock(copy.fd, LOCK_EX | LOCK_NB) != 0 ||
      !still_named(dfd, name.c_str(), copy.fd))
    return {};
  return copy;
}

struct Entry {
  std::string name;
  struct stat st;
};

// The entries of the folder `dfd` whose names `wanted` picks, as lstat gives them, newest first.
std::vector<Entry> entries_of(int dfd, bool (*wanted)(std::string_view name)) {
  std::vector<Entry> out;
  const int fd = ::openat(dfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return out;
  }
  while (const dirent* e = ::readdir(dir)) {
    Entry entry{e->d_name, {}};
    if (wanted(entry.name) && ::fstatat(dfd, e->d_name, &entry.st, AT_SYMLINK_NOFOLLOW) == 0)
      out.push_back(std::move(entry));
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
    const timespec &x = a.st.st_mtim, &y = b.st.st_mtim;
    if (x.tv_sec != y.tv_sec) return x.tv_sec > y.tv_sec;
    if (x.tv_nsec != y.tv_nsec) return x.tv_nsec > y.tv_nsec;
    return a.name < b.name;
  });
  return out;
}

bool is_journal_name(std::string_view name) { return name.ends_with(kJournal); }
bool is_copy_name(std::string_view name) { return name.ends_with(kJournal) || name.ends_with(kPartial); }
bool is_kept_name(std::string_view name) { return name.find(kKeptMark) != std::string_view::npos; }

// Removes the old contents kept aside beyond the newest kKeptCount, or beyond kKeptBytes with the
// newer ones (the newest stays, whatever its size).
void remove_older_kept(int dfd, const std::string& folder) {
  std::size_t count = 0;
  u64 bytes = 0;
  bool full = false;
  for (const Entry& e : entries_of(dfd, is_kept_name)) {
    if (!S_ISREG(e.st.st_mode)) continue;
    const auto size = static_cast<u64>(e.st.st_size);
    full = full || (count > 0 && (count == kKeptCount || bytes + size > kKeptBytes));
    if (!full) {
      ++count;
      bytes += size;
    } else if (::unlinkat(dfd, e.name.c_str(), 0) == 0) {
      std::fprintf(stderr, "the old content kept in '%s' is removed: the newest 10, of 1 GiB at most, stay\n",
                   join_path(folder, e.name).c_str());
    }
  }
}

// Renames the copy `name` to "NAME.korvane-old-content-XXXXXX" after the file it was taken of,
// cuts it to the old content and says where it is; then the oldest kept ones beyond the bound go.
void keep_aside(const StateFolder& state, const std::string& name, int copy, const ReadRecord& read) {
  const int dfd = state.fd();
  const std::string_view entry = path_entry(read.record.path).entry;
  const std::string base = name_within_limit(state.path(), entry.empty() ? std::string_view("unknown") : entry,
                                             kKeptMark.size() + kKeptRandomChars);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string kept = base + std::string(kKeptMark) + random_name_chars(kKeptRandomChars);
    if (::renameat2(dfd, name.c_str(), dfd, kept.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) continue;
      // A file system without the no-replace rename: the name was just seen to be free.
      if ((errno != EINVAL && errno != ENOSYS) || ::faccessat(dfd, kept.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0 ||
          ::renameat(dfd, name.c_str(), dfd, kept.c_str()) != 0)
        return;
    }
    // Cut to the old content, with the time of its save kept: the kept ones are ordered by it.
    struct stat st {};
    if (read.kind == CopyKind::record && ::fstat(copy, &st) == 0 &&
        ::ftruncate(copy, static_cast<off_t>(read.record.old_size)) == 0) {
      const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
      ::futimens(copy, times);
    }
    (void)sync_to_disk(copy);
    (void)sync_to_disk(dfd);
    const std::string where = join_path(state.path(), kept);
    if (read.kind == CopyKind::record) {
      std::fprintf(stderr, "'%s' changed after a save of it ended early; its old content is kept in '%s'\n",
                   read.record.path.c_str(), where.c_str());
    } else {
      std::fprintf(stderr, "a rollback copy of an earlier version, or cut short, is kept in '%s'\n", where.c_str());
    }
    remove_older_kept(dfd, state.path());
    return;
  }
}

enum class Outcome { put_back, keep_aside, leave };

// What becomes of the copy `copy` of `r`'s file, which `reader` and `writer` hold open (`writer`
// -1 where the file may only be read now) and the caller holds locked: its old content put back,
// or the copy kept aside (the file was changed since), or left for a later try (the file cannot
// be read or written now).
Outcome settle_over(int copy, const Record& r, int reader, int writer) {
  struct stat now {};
  if (::fstat(reader, &now) != 0) return Outcome::leave;
  const auto left = left_by_its_save(copy, r, reader, static_cast<u64>(now.st_size));
  if (!left.ok()) return Outcome::leave;
  if (!*left) return Outcome::keep_aside;
  if (writer < 0 || !copy_start(copy, writer, r.old_size).ok() ||
      ::ftruncate(writer, static_cast<off_t>(r.old_size)) != 0 || !sync_to_disk(writer).ok())
    return Outcome::leave;
  return Outcome::put_back;
}

// The same at the start, which opens and locks the file that the copy names: a copy without a
// record is kept aside; one whose file is absent (its folder or mount gone), cannot be opened now
// or is held by a running save stays for later; one whose path names another file now is kept
// aside.
Outcome settle_at_start(int copy, const ReadRecord& read) {
  if (read.kind != CopyKind::record) return Outcome::keep_aside;
  const Record& r = read.record;
  struct stat named {};
  if (::lstat(r.path.c_str(), &named) != 0) return Outcome::leave;
  // Looked at before it is opened, so that no device or FIFO is opened in its place.
  if (!S_ISREG(named.st_mode) || named.st_dev != r.dev || named.st_ino != r.ino) return Outcome::keep_aside;
  constexpr int kOpen = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  ScopedFd file{::open(r.path.c_str(), O_RDWR | kOpen)};
  // A file that may only be read now (another's since it was made again under the same inode
  // number) is still read, so that a changed one is seen as changed.
  const bool writable = file.fd >= 0;
  if (!writable && (errno == EACCES || errno == EPERM || errno == EROFS))
    file = ScopedFd{::open(r.path.c_str(), O_RDONLY | kOpen)};
  struct stat now {};
  if (file.fd < 0 || ::fstat(file.fd, &now) != 0) return Outcome::leave;
  if (!S_ISREG(now.st_mode) || now.st_dev != r.dev || now.st_ino != r.ino) return Outcome::keep_aside;
  if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) return Outcome::leave;
  return settle_over(copy, r, file.fd, writable ? file.fd : -1);
}

void finish(const StateFolder& state, const std::string& name, int copy, const ReadRecord& read, Outcome outcome) {
  switch (outcome) {
    case Outcome::put_back:
      ::unlinkat(state.fd(), name.c_str(), 0);
      (void)sync_to_disk(state.fd());
      break;
    case Outcome::keep_aside: keep_aside(state, name, copy, read); break;
    case Outcome::leave: break;
  }
}

const std::string_view kNoStateFolder = "папка за състояние няма: не са зададени XDG_STATE_HOME и HOME";

}  // namespace

std::string refused_without_copy(std::string_view reason) {
  return "не можа да бъде запазено копие на старото съдържание на файла (" + std::string(reason) +
         "), затова записът е отказан и файлът е оставен непроменен";
}

Result<StateFolder> StateFolder::open(bool make) {
  const std::string home = state_home();
  if (home.empty()) return fail(std::string(kNoStateFolder));
  StateFolder state;
  state.path_ = home + "/" + std::string(kAppFolder) + "/" + std::string(kRollbackFolder);
  const std::string where = "в папката за състояние '" + state.path_ + "': ";
  if (make) {
    if (auto made = make_folders(home); !made.ok()) return fail(where + made.error());
  }
  // The state home as the user names it; below it, no link on the way.
  ScopedFd at{::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (at.fd < 0) return fail(where + last_os_error());
  for (const std::string_view part : {kAppFolder, kRollbackFolder}) {
    const std::string name(part);
    const bool made = make && ::mkdirat(at.fd, name.c_str(), 0700) == 0;
    if (make && !made && errno != EEXIST) return fail(where + last_os_error());
    ScopedFd next{::openat(at.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (next.fd < 0) return fail(where + last_os_error());
    // Private whatever the umask took from it.
    if (made) ::fchmod(next.fd, 0700);
    at = std::move(next);
  }
  struct stat st {};
  if (::fstat(at.fd, &st) != 0) return fail(where + last_os_error());
  if (st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) return fail(where + not_private(st));
  state.dir_ = std::move(at);
  return state;
}

RollbackCopy::~RollbackCopy() { discard(); }

RollbackCopy::RollbackCopy(RollbackCopy&& other) noexcept
    : dir_(std::move(other.dir_)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      old_size_(other.old_size_) {
  other.name_.clear();
  other.path_.clear();
}

RollbackCopy& RollbackCopy::operator=(RollbackCopy&& other) noexcept {
  if (this != &other) {
    discard();
    dir_ = std::move(other.dir_);
    name_ = std::move(other.name_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    old_size_ = other.old_size_;
    other.name_.clear();
    other.path_.clear();
  }
  return *this;
}

void RollbackCopy::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  name_.clear();
  path_.clear();
}

void RollbackCopy::discard() {
  if (fd_ < 0) return;
  // Removed while still locked: a recovery that then takes the lock finds the name gone.
  ::unlinkat(dir_.fd, name_.c_str(), 0);
  (void)sync_to_disk(dir_.fd);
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

Result<RollbackCopy> RollbackCopy::keep(const StateFolder& state, int file, const std::string& path,
                                        const struct stat& st, std::span<const std::uint8_t> new_content) {
  const std::string where = "в папката за състояние '" + state.path() + "': ";
  const Record record{st.st_dev, st.st_ino, static_cast<u64>(st.st_size), new_content.size(), path};
  RollbackCopy copy;
  copy.dir_ = ScopedFd{::fcntl(state.fd(), F_DUPFD_CLOEXEC, 0)};
  if (copy.dir_.fd < 0) return fail(refused_without_copy(where + last_os_error()));
  copy.old_size_ = record.old_size;
  for (int attempt = 0; copy.fd_ < 0; ++attempt) {
    std::string name = std::string(kCopyMark) + random_name_chars(kCopyRandomChars) + std::string(kPartial);
    const int fd = ::openat(copy.dir_.fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && (errno != EEXIST || attempt == 99)) return fail(refused_without_copy(where + last_os_error()));
    if (fd < 0) continue;
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    copy.fd_ = fd;
    copy.name_ = std::move(name);
  }
  // Whatever the umask took from it: recovery counts only copies of mode 0600.
  Result<void> made = ::fchmod(copy.fd_, 0600) == 0 ? Result<void>{} : fail(last_os_error());
  if (made.ok()) made = copy_start(file, copy.fd_, record.old_size);
  if (made.ok()) made = write_at(copy.fd_, record.old_size, record_bytes(record, new_content));
  if (made.ok()) made = sync_to_disk(copy.fd_);
  const std::string journal = copy.name_.substr(0, copy.name_.size() - kPartial.size()) + std::string(kJournal);
  if (made.ok() && ::renameat(copy.dir_.fd, copy.name_.c_str(), copy.dir_.fd, journal.c_str()) != 0)
    made = fail(last_os_error());
  if (!made.ok()) return fail(refused_without_copy(where + made.error()));  // the copy goes with `copy`
  copy.name_ = journal;
  copy.path_ = join_path(state.path(), journal);
  (void)sync_to_disk(copy.dir_.fd);
  return copy;
}

void settle_copies_of(const StateFolder& state, int reader, int writer, const struct stat& st) {
  for (const Entry& e : entries_of(state.fd(), is_journal_name)) {
    struct stat copy_st {};
    const ScopedFd copy = open_copy(state.fd(), e.name, copy_st);
    if (copy.fd < 0) continue;
    const ReadRecord read = read_record(copy.fd, static_cast<u64>(copy_st.st_size));
    if (read.kind != CopyKind::record || read.record.dev != st.st_dev || read.record.ino != st.st_ino) continue;
    finish(state, e.name, copy.fd, read, settle_over(copy.fd, read.record, reader, writer));
  }
}

void recover_interrupted_saves() {
  const auto state = StateFolder::open(/*make=*/false);
  if (!state.ok()) return;
  for (const Entry& e : entries_of(state->fd(), is_copy_name)) {
    struct stat copy_st {};
    const ScopedFd copy = open_copy(state->fd(), e.name, copy_st);
    if (copy.fd < 0) continue;
    if (!is_journal_name(e.name)) {
      // A partial copy may be one whose save has not locked it yet.
      if (!changed_recently(copy_st)) ::unlinkat(state->fd(), e.name.c_str(), 0);
      continue;
    }
    const ReadRecord read = read_record(copy.fd, static_cast<u64>(copy_st.st_size));
    finish(*state, e.name, copy.fd, read, settle_at_start(copy.fd, read));
  }
}

}  // namespace korvane
