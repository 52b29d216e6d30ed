// The file write of the save commands: the whole new content or the old file as it was, through a
// temporary file renamed over the target or, where that would change more than the content,
// written in place under a lock with a rollback copy of the old content (core/save_rollback.h).
// Also the descriptor, write and name helpers that the saves and their rollback copies share.
// Failures read "{strerror text} (os error {errno})".
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace korvane {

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
