// Reading files: whether a path names anything, and a read-only file handle with positional reads
// that retry short reads, whose buffers are checked against the memory budget before they are
// allocated. Failures read "{strerror text} (os error {errno})".
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"

namespace korvane {

// Whether the file system reports metadata for `path` (links followed; a path with a NUL or a
// failed query is "no").
bool path_exists(const std::string& path);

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

}  // namespace korvane
