// Rollback copies of files that a save writes in place. Before the first byte of the new content
// goes over the old, the old content is copied, with the file it belongs to, into the per-user
// folder $XDG_STATE_HOME/com.tessmark.korvane/rollback (~/.local/state/… without it): one place,
// that a folder the writer may not write does not rule out, and that the program's start finds.
// The copy is removed once the new content is whole on disk. A copy that a save which ended early
// (killed, or the machine stopped) left behind is put back over its file by the next save of any
// file and by the program's start (recover_interrupted_saves), so that the file holds either its
// old or its new content. Reading a file does not look for copies: readers never write.
//
// A copy is written under a ".partial" name and renamed to ".journal" once whole and on disk, and
// its save holds it locked (flock) while it runs: a locked copy is another running save's, and an
// unlocked ".partial" one is no rollback (its file was not written yet) and is removed once it has
// not changed for a minute. A copy is put back only over the file it was taken of (same device
// and inode) and removed once put back, or once that file is gone or another file has its name.
#pragma once

#include <sys/stat.h>

#include <string>

#include "core/result.h"

namespace korvane {

// The kept old content of one file while its save writes over it; removed with the object unless
// it has to stay (see put_back).
class RollbackCopy {
 public:
  RollbackCopy() = default;
  ~RollbackCopy();
  RollbackCopy(RollbackCopy&& other) noexcept;
  RollbackCopy& operator=(RollbackCopy&& other) noexcept;
  RollbackCopy(const RollbackCopy&) = delete;
  RollbackCopy& operator=(const RollbackCopy&) = delete;

  // Copies the old content of the regular file at `path`, which `file` (opened from `path`)
  // describes. Fails where the copy cannot be made (no such folder, no room, the file cannot be
  // read); nothing is left behind then.
  static Result<RollbackCopy> keep(const std::string& path, const struct stat& file);

  // Puts the old content back over the file (a save that failed part-way) and removes the copy;
  // a copy that cannot be put back now stays for a later save or start.
  Result<void> put_back();
  // The save ended well: the new content is on disk and the copy is removed.
  void discard();

  const std::string& path() const { return path_; }

 private:
  void close();

  std::string path_;  // the copy's own path; empty when there is none
  int fd_ = -1;       // held locked while the save runs
};

// Puts back every copy that a save which ended early left behind, and removes stale partial ones.
void recover_interrupted_saves();

}  // namespace korvane
