// The file write of the save commands: the whole new content or the old file as it was, through a
// temporary file renamed over the target or, where that would change more than the content,
// written in place under a lock with a rollback copy of the old content (core/save_rollback.h).
// Also the descriptor, write and name helpers that the saves and their rollback copies share.
// Failures read "{strerror text} (os error {errno})".
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.h"

namespace korvane {

// Writes `bytes` as the whole content of the file at `path`, creating it if need be: either the
// whole new content is written or the old file is left as it was. A FIFO or socket is refused
// with EINVAL (nothing opened, so nothing blocks); folders with EISDIR.
// A symbolic link (a chain of them) is followed to the file it ends at, and that file is what is
// replaced; the link stays a link. A new file, and a file that a replace changes in nothing but
// its content, get the content through a temporary file ".NAME.korvane-save-XXXXXX" beside the
// target (NAME cut short where the temporary name would be too long), synced and renamed over it;
// the folder is synced after. Such a file is a regular file with one link, owned by and writable
// by the writer, in a folder it may write, whose group, mode and extended attributes (its ACL
// among them) the temporary file takes, as a check after the copy shows. When the temporary file
// cannot be made, that is the failure. A temporary file of the same target that an interrupted
// save left behind (not locked by a running save, and unchanged for a minute) is removed.
// Anything else (a file with other links or of another owner, in a folder the writer may not
// write, whose group or attributes the temporary file cannot take, a device) is written in place.
// A regular file written in place is locked (flock on the file; a lock that another program or
// another save of the file holds, through any of its names, refuses the save at once), the copies
// that its saves which ended early left are settled, the new length is reserved (a failure then
// leaves it as it was) and its old content kept as a rollback copy in the private state folder
// (core/save_rollback.h); where that folder cannot be used or the copy cannot be made the save is
// refused and the file is left as it was. It is then written from the start, cut to the new
// length and synced; a failure part-way puts the old content back.
Result<void> write_file_replacing(const std::string& path, std::span<const std::uint8_t> bytes);

// For tests: the steps of a save at which `hook` is called while it is set, so that a test can
// stop the writer there. `chunk_written` comes after each MiB written in place.
enum class SaveStep { temp_written, rollback_kept, chunk_written, content_written };
void set_save_step_hook(void (*hook)(SaveStep));

// Closes a descriptor at the end of its scope.
struct ScopedFd {
  int fd = -1;
  ScopedFd() = default;
  explicit ScopedFd(int f) : fd(f) {}
  ScopedFd(ScopedFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  ScopedFd& operator=(ScopedFd&& other) noexcept {
    if (this != &other) {
      if (fd >= 0) ::close(fd);
      fd = std::exchange(other.fd, -1);
    }
    return *this;
  }
  ~ScopedFd() {
    if (fd >= 0) ::close(fd);
  }
  // Closes now; the close's own failure is the write's failure (delayed write errors).
  Result<void> close();
};

// Writes all of `bytes`, repeating the write after an interrupted system call and failing when
// the system accepts no more.
Result<void> write_all_bytes(int fd, std::span<const std::uint8_t> bytes);
// Puts the open file's content on disk; a special file system (/proc) has nothing to sync.
Result<void> sync_to_disk(int fd);
// Whether the file changed within the last minute: a file of a save (a temporary file, a partial
// rollback copy) that changed this recently may belong to a save that has not locked it yet, and
// is never taken as left behind.
bool changed_recently(const struct stat& st);
// `n` random letters and digits, for file names.
std::string random_name_chars(std::size_t n);
// `name`, cut at a character boundary where a name of it and `rest` more bytes would be longer
// than the names `folder` takes.
std::string name_within_limit(const std::string& folder, std::string_view name, std::size_t rest);

}  // namespace korvane
