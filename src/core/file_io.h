// File helpers: whether a path names anything, a read-only file handle with positional reads that
// retry short reads, and a file write that replaces its target only once the whole content is on
// disk.
// Failures read "{strerror text} (os error {errno})".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "core/result.h"

namespace korvane {

// "file name contained an unexpected NUL byte" when the path holds a NUL, else none.
bool path_has_nul(std::string_view path);
extern const char* const kNulPathError;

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
  // Re-reads size and modification time.
  Result<void> refresh();

  // Reads up to `n` bytes at `offset`, looping over short reads until `n` bytes or the end of
  // the file; returns the count read. A pipe (no positions) is read in order instead.
  Result<std::size_t> read_at(std::uint64_t offset, void* buf, std::size_t n) const;
  // Reads at most `limit` bytes from the start (and never more than the file holds).
  Result<std::vector<std::uint8_t>> read_prefix(std::size_t limit) const;

 private:
  int fd_ = -1;
  struct stat info_ {};
};

// Opens a regular file for reading; a folder fails with the os error EISDIR, any other kind of
// entry (FIFO, device, socket) with EINVAL.
Result<ReadFile> open_regular_file(const std::string& path);

// Reads the whole of a regular file whose size is at most `limit`; larger files fail with
// `too_large` (an empty text means the os error EFBIG).
Result<std::vector<std::uint8_t>> read_whole_file(const std::string& path, std::uint64_t limit);

// Writes `bytes` to `path` through a temporary file in the same folder renamed over the target:
// a failure leaves the old file as it was and no temporary file behind.
Result<void> write_file_replacing(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace korvane
