// Rollback copies of files that a save writes in place. Before the first byte of the new content
// goes over the old, the old content is copied, with a record of the file it belongs to and of
// the new content, into the user's private state folder
// $XDG_STATE_HOME/com.tessmark.korvane/rollback (~/.local/state/… without it), and nowhere else:
// where that folder cannot be used the save is refused before it writes. The folder is made with
// mode 0700 and checked at every use: reached from the state home through no symbolic link, owned
// by the user, mode 0700. A copy is created in it with O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600, and
// removed once the new content is whole on disk.
//
// A copy that a save which ended early (killed, or the machine stopped) left behind is settled
// under its file's lock: by the next save of that file, once it holds the lock and before it
// writes, and by the program's start (recover_interrupted_saves). Only copies in the state folder
// count, and only regular files with one link, owned by the user, mode 0600, as the opened copy's
// fstat gives them; copies and entries of earlier layouts elsewhere (the temporary folder, a
// file's own folder) are left alone. A copy is put back only over the state that its own save
// left: the same file (device and inode), a size the save could have left, and every 4 KiB page
// either the old content's or the new content's (the record holds a 64-bit hash of each page of
// the new content). A copy whose file is absent (its folder or mount gone) stays for a later start
// or save. A file that is there and was changed since is left as it is, and the copy is kept aside
// in the state folder as the plain old content "NAME.korvane-old-content-XXXXXX", logged on
// standard error with its path. Of those, the newest 10 by the time of their save stay, of at most
// 1 GiB with one another (the newest whatever its size); older ones are removed, and said so.
//
// Copy layout: the old content, the page hashes of the new content (8 bytes each, least
// significant first), the text "DEV INO OLD_SIZE NEW_SIZE\nPATH\n", and a 32-byte footer
// "korvane rollback 2 " + the text's length in 12 digits + "\n". Copies of an earlier version
// (starting "korvane rollback 1\n") hold no record of the new content and are kept aside as they
// are, never put back.
//
// A copy is written under a ".partial" name and renamed to ".journal" once whole and on disk, and
// its save holds it locked (flock) while it runs; recovery takes the copy's lock and then the
// file's (both without waiting), so it never touches a copy or a file that a running save holds.
// An unlocked ".partial" copy is no rollback (its file was not written yet) and is removed once it
// has not changed for a minute.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/file_save.h"
#include "core/result.h"

namespace korvane {

// The private folder of the rollback copies, open.
class StateFolder {
 public:
  // Opens the folder and checks it; `make` makes what is missing on the way. Fails with the
  // reason, as the refusal of a save gives it: "в папката за състояние '…': …", or that there is
  // no state folder at all.
  static Result<StateFolder> open(bool make);

  int fd() const { return dir_.fd; }
  const std::string& path() const { return path_; }

 private:
  ScopedFd dir_;
  std::string path_;
};

// The refusal of a save written in place whose old content could not be kept, for `reason`.
std::string refused_without_copy(std::string_view reason);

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

  // Copies the old content of the regular file `file` (open for reading; `st` describes it, and
  // `path` is its absolute path without links) into `state`, with the record of `new_content`.
  // Fails with refused_without_copy's message; nothing is left behind then.
  static Result<RollbackCopy> keep(const StateFolder& state, int file, const std::string& path, const struct stat& st,
                                   std::span<const std::uint8_t> new_content);

  // Puts the old content back through `target` (the save's own descriptor of the file: its write
  // failed part-way) and removes the copy; a copy that cannot be put back now stays for a later
  // save or start.
  Result<void> put_back(int target);
  // The save ended well: the new content is on disk and the copy is removed.
  void discard();

  const std::string& path() const { return path_; }

 private:
  void close();

  ScopedFd dir_;      // the state folder
  std::string name_;  // the copy's name in it; empty when there is none
  std::string path_;  // its whole path, for messages
  int fd_ = -1;       // held locked while the save runs
  std::uint64_t old_size_ = 0;
};

// Settles the copies of the file `st` describes, which the caller holds locked: `reader` reads it
// and `writer` writes it (they may be one descriptor).
void settle_copies_of(const StateFolder& state, int reader, int writer, const struct stat& st);

// Settles every copy in the state folder that a save which ended early left behind (put back, or
// kept aside, or left pending while its file is absent or held), and removes stale partial ones.
void recover_interrupted_saves();

}  // namespace korvane
