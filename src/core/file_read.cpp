/*
 * Opens files read-only and reads them by offset through a move-only handle that owns its
 * descriptor. Opening takes the metadata once, and the later type and size tests use that
 * snapshot, though the file itself may change afterwards. All reading ends up in the read_at loop,
 * and a whole-file read checks type, limit and memory before it allocates its buffer.
 */
#include "core/file_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "core/memory_budget.h"
#include "core/os_error.h"
#include "core/path_name.h"

namespace korvane {

bool path_exists(const std::string& path) {
  struct stat st {};
  return !path_has_nul(path) && ::stat(path.c_str(), &st) == 0;
}

ReadFile::~ReadFile() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so only one handle ever closes the descriptor.
ReadFile::ReadFile(ReadFile&& other) noexcept : fd_(other.fd_), info_(other.info_) { other.fd_ = -1; }

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    info_ = other.info_;
    other.fd_ = -1;
  }
  return *this;
}

Result<ReadFile> ReadFile::open(const std::string& path) {
  if (path_has_nul(path)) return fail(kNulPathError);
  ReadFile f;
  f.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (f.fd_ < 0) return fail(last_os_error());
  const int flags = ::fcntl(f.fd_, F_GETFL);
  if (flags >= 0) ::fcntl(f.fd_, F_SETFL, flags & ~O_NONBLOCK);
  // The error text is built before f is destroyed, whose close could change errno.
  if (::fstat(f.fd_, &f.info_) != 0) return fail(last_os_error());
  return f;
}

Result<std::size_t> ReadFile::read_at(std::uint64_t offset, void* buf, std::size_t n) const {
  std::size_t done = 0;
  auto* p = static_cast<char*>(buf);
  bool positional = true;
  while (done < n) {
    // pread takes a signed offset, so a position past its range counts as end of file.
    if (offset + done > static_cast<std::uint64_t>(LLONG_MAX)) break;
    // A pipe has no positions: it is read in order, so its callers read it from the start onwards.
    const ssize_t r = positional ? ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done))
                                 : ::read(fd_, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      // The failed pread consumed nothing, so the same bytes are asked for again with read.
      if (errno == ESPIPE && positional) {
        positional = false;
        continue;
      }
      return fail(last_os_error());
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

Result<void> ReadFile::read_exact_at(std::uint64_t offset, void* buf, std::size_t n) const {
  KORVANE_TRY(const std::size_t got, read_at(offset, buf, n));
  if (got != n) return fail("failed to fill whole buffer");
  return {};
}

Result<std::vector<std::uint8_t>> ReadFile::read_prefix(std::uint64_t limit) const {
  std::uint64_t want = limit;
  // With a limit of 4096, a 100-byte regular file gets a 100-byte buffer, while a pipe, whose size
  // says nothing of its content, gets all 4096.
  if (is_regular() && size() < want) want = size();
  KORVANE_TRY_VOID(check_fits_in_memory(want));
  std::vector<std::uint8_t> data(static_cast<std::size_t>(want));
  KORVANE_TRY(std::size_t got, read_at(0, data.data(), data.size()));
  data.resize(got);
  return data;
}

Result<ReadFile> open_regular_file(const std::string& path) {
  KORVANE_TRY(ReadFile f, ReadFile::open(path));
  if (!f.is_regular()) {
    if (S_ISDIR(f.info().st_mode)) return fail(os_error_text(EISDIR));
    return fail(os_error_text(EINVAL));
  }
  return f;
}

Result<std::vector<std::uint8_t>> read_whole_file(const std::string& path, std::uint64_t limit) {
  KORVANE_TRY(ReadFile f, open_regular_file(path));
  if (f.size() > limit) return fail(os_error_text(EFBIG));
  // Bytes appended since the open are not read; a file that shrank gives a shorter result.
  return f.read_prefix(f.size());
}

}  // namespace korvane
