/*
 * Reads files through an owning descriptor and replaces files by way of a temporary one. Opening
 * stores the file's metadata, and refresh renews it. Saving writes a complete sibling file and
 * renames it over the target, so a failed write leaves the old content in place. Devices and FIFOs
 * are the exception and are written directly.
 */
#include "core/file_io.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/os_error.h"

namespace korvane {

const char* const kNulPathError = "file name contained an unexpected NUL byte";

bool path_has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

bool path_exists(const std::string& path) {
  struct stat st {};
  return !path_has_nul(path) && ::stat(path.c_str(), &st) == 0;
}

ReadFile::~ReadFile() {
  if (fd_ >= 0) ::close(fd_);
}

// The source gives up the descriptor by taking -1, so only one object closes it.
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
  // O_NONBLOCK keeps the open of a FIFO without a writer from blocking; the flag is cleared again
  // below so that later reads wait for data.
  f.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (f.fd_ < 0) return fail(last_os_error());
  const int flags = ::fcntl(f.fd_, F_GETFL);
  if (flags >= 0) ::fcntl(f.fd_, F_SETFL, flags & ~O_NONBLOCK);
  if (::fstat(f.fd_, &f.info_) != 0) return fail(last_os_error());
  return f;
}

Result<void> ReadFile::refresh() {
  if (::fstat(fd_, &info_) != 0) return fail(last_os_error());
  return {};
}

Result<std::size_t> ReadFile::read_at(std::uint64_t offset, void* buf, std::size_t n) const {
  std::size_t done = 0;
  auto* p = static_cast<char*>(buf);
  bool positional = true;
  while (done < n) {
    // Beyond LLONG_MAX a position has no signed 64-bit form, so the read stops with what it has.
    if (offset + done > static_cast<std::uint64_t>(LLONG_MAX)) break;
    // A pipe has no positions: it is read in order, so its callers read it from the start onwards.
    const ssize_t r = positional ? ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done))
                                 : ::read(fd_, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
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

Result<std::vector<std::uint8_t>> ReadFile::read_prefix(std::size_t limit) const {
  std::size_t want = limit;
  // A regular file needs no buffer larger than itself: limit 4096 and size 100 allocate 100 bytes.
  // Anything else allocates the full limit.
  if (is_regular() && size() < want) want = static_cast<std::size_t>(size());
  std::vector<std::uint8_t> data(want);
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
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (f.size() > limit) return fail(os_error_text(EFBIG));
  return f.read_prefix(static_cast<std::size_t>(f.size()));
}

namespace {

// Closes and deletes the temporary file on each early return; fd -1 and an empty path mark what no
// longer needs cleaning up.
struct TempFile {
  std::string path;
  int fd = -1;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
  }
};

Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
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

}  // namespace

Result<void> write_file_replacing(const std::string& path_in, std::span<const std::uint8_t> bytes) {
  if (path_has_nul(path_in)) return fail(kNulPathError);
  if (path_in.empty()) return fail(os_error_text(ENOENT));
  if (path_in.back() == '/') return fail(os_error_text(EISDIR));

  // Write through a symbolic link to the file it names, as opening the path would.
  std::string path = path_in;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
    // rename needs write access to the directory only, so without this check a read-only file
    // would be replaced.
    if (::access(path.c_str(), W_OK) != 0) return fail(last_os_error());
    if (!S_ISREG(st.st_mode)) {
      // A device or FIFO is written in place: there is nothing to replace.
      const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0) return fail(last_os_error());
      Result<void> r = write_all(fd, bytes);
      ::close(fd);
      return r;
    }
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
      if (char* real = ::realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
      }
    }
  } else if (errno != ENOENT) {
    // errno is still that of the stat above; ENOENT alone means a new file may be created.
    return fail(last_os_error());
  }

  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  TempFile tmp;
  // The same directory keeps rename within one file system. Cutting base to 200 bytes bounds the
  // name at 1 + 200 + 7 = 208 bytes.
  std::string templ = dir + "." + base.substr(0, 200) + ".XXXXXX";
  tmp.fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (tmp.fd < 0) return fail(last_os_error());
  tmp.path = templ;

  // Keep the old file's mode; a new file gets the usual mode under the umask.
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A umask of 022 gives 0644, where mkostemp alone would leave 0600.
    mode = 0666 & ~mask;
  }
  ::fchmod(tmp.fd, mode);

  KORVANE_TRY_VOID(write_all(tmp.fd, bytes));
  // close can report a delayed write error, so it is checked before the rename puts the file in
  // place.
  if (::close(tmp.fd) != 0) {
    tmp.fd = -1;
    return fail(last_os_error());
  }
  tmp.fd = -1;
  if (::rename(tmp.path.c_str(), path.c_str()) != 0) return fail(last_os_error());
  // The temporary name is gone after the rename, so the destructor has nothing to unlink.
  tmp.path.clear();
  return {};
}

}  // namespace korvane
