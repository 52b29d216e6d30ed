// File helpers: whether a path names anything, how much memory a buffer of file data may take, a
// read-only file handle with positional reads that retry short reads, and the file write of the
// save commands.
// Failures read "{strerror text} (os error {errno})".
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace korvane {

// "file name contained an unexpected NUL byte" when the path holds a NUL, else none.
bool path_has_nul(std::string_view path);
extern const char* const kNulPathError;

// Whether the file system reports metadata for `path` (links followed; a path with a NUL or a
// failed query is "no").
bool path_exists(const std::string& path);

// The most bytes one buffer of file data may take: the memory the system has available and what
// the process's address-space and data limits leave it, whichever is least.
std::uint64_t memory_budget();
// Fails with the os error EFBIG ("File too large") when a buffer of `bytes` does not fit in
// memory_budget(). Every reader asks this before it allocates on a size taken from a file.
Result<void> check_fits_in_memory(std::uint64_t bytes);
// For tests: memory_budget() is `bytes` while this lives.
class ScopedMemoryBudget {
 public:
  explicit ScopedMemoryBudget(std::uint64_t bytes);
  ~ScopedMemoryBudget();
  ScopedMemoryBudget(const ScopedMemoryBudget&) = delete;
  ScopedMemoryBudget& operator=(const ScopedMemoryBudget&) = delete;
};

class ReadFile {
 public:
  ReadFile() = default;
  ~ReadFile();
  ReadFile(ReadFile&& other) noexcept;
  ReadFile& operator=(ReadFile&& other) noexcept;
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;

  // Opens for reading (never blocks on a FIFO: opened non-blocking, then switched back).
  static Result<ReadFile> open(const std::string& path);

  const struct stat& info() const { return info_; }
  bool is_regular() const { return S_ISREG(info_.st_mode); }
  std::uint64_t size() const { return static_cast<std::uint64_t>(info_.st_size); }
  int fd() const { return fd_; }

  // Reads up to `n` bytes at `offset`, looping over short reads until `n` bytes or the end of
  // the file; returns the count read. A pipe (no positions) is read in order instead.
  Result<std::size_t> read_at(std::uint64_t offset, void* buf, std::size_t n) const;
  // Reads exactly `n` bytes at `offset`; fewer (the file shrank) fail with "failed to fill whole
  // buffer".
  Result<void> read_exact_at(std::uint64_t offset, void* buf, std::size_t n) const;
  // Reads at most `limit` bytes from the start (and never more than the file holds); a buffer that
  // does not fit in memory fails with EFBIG before it is allocated.
  Result<std::vector<std::uint8_t>> read_prefix(std::uint64_t limit) const;

 private:
  int fd_ = -1;
  struct stat info_ {};
};

// Opens a regular file for reading; a folder fails with the os error EISDIR, any other kind of
// entry (FIFO, device, socket) with EINVAL.
Result<ReadFile> open_regular_file(const std::string& path);

// Reads the whole of a regular file; one larger than `limit`, or than fits in memory, fails with
// the os error EFBIG before anything is allocated.
Result<std::vector<std::uint8_t>> read_whole_file(const std::string& path, std::uint64_t limit);

// Writes `bytes` as the whole content of the file at `path`, creating it if need be: either the
// whole new content is written or the old file is left as it was. A FIFO or socket is refused
// with EINVAL (nothing opened, so nothing blocks); folders with EISDIR.
// A symbolic link (a chain of them) is followed to the file it ends at, and that file is what is
// replaced; the link stays a link. Where a replace changes nothing but the content (a regular
// file with one link, owned by and writable by the writer, in a folder it may write; or a new
// file), the content goes to a temporary file ".NAME.korvane-save-XXXXXX" beside the target
// (NAME cut short where the temporary name would be too long) that is renamed over it; the
// replaced file's mode and group are kept. When the temporary file cannot be made, that is the
// failure. A temporary file of the same target that an interrupted save left behind (not locked
// by a running save, and unchanged for a minute) is removed. Anything else (a file with other
// links or of another owner, a folder the writer may not write, a device) is written in place.
// A regular file written in place is locked (flock on the file: every save of it, in any process
// and through any of its names, waits for the one that holds it; a lock held by another program
// for more than a minute refuses the save), has the new length reserved (a failure then leaves
// it as it was) and its old content kept as a rollback copy (core/save_rollback.h); where no
// place takes the copy the save is refused and the file is left as it was. It is then written from
// the start, cut to the new length and synced; a failure part-way puts the old content back.
// Before it writes, a save settles what saves that ended early left (recover_interrupted_saves
// with its path).
Result<void> write_file_replacing(const std::string& path, std::span<const std::uint8_t> bytes);

// For tests: the steps of a save at which `hook` is called while it is set, so that a test can
// stop the writer there. `lock_busy` comes when a save written in place finds its file locked by
// another and starts to wait; `chunk_written` after each MiB written in place.
enum class SaveStep { temp_written, lock_busy, rollback_kept, chunk_written, content_written };
void set_save_step_hook(void (*hook)(SaveStep));
// For tests: how long a save waits for the lock of its file (a minute unless set).
void set_save_lock_wait(std::chrono::milliseconds wait);

// Closes a descriptor at the end of its scope.
struct ScopedFd {
  int fd = -1;
  ~ScopedFd() {
    if (fd >= 0) ::close(fd);
  }
  // Closes now; the close's own failure is the write's failure (delayed write errors).
  Result<void> close();
};

// Writes all of `bytes`, repeating the write after an interrupted system call and failing when
// the system accepts no more.
Result<void> write_all_bytes(int fd, std::span<const std::uint8_t> bytes);
// `n` random letters and digits, for file names.
std::string random_name_chars(std::size_t n);
// `name`, cut at a character boundary where a name of it and `rest` more bytes would be longer
// than the names `folder` takes.
std::string name_within_limit(const std::string& folder, std::string_view name, std::size_t rest);

}  // namespace korvane
