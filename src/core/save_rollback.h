// Rollback copies of files that a save writes in place. Before the first byte of the new content
// goes over the old, the old content is copied, with a record of the file it belongs to and of
// the new content, into the first place that takes it: the per-user folder
// $XDG_STATE_HOME/com.tessmark.korvane/rollback (~/.local/state/… without it), the file's own
// folder (".NAME.korvane-rollback-XXXXXX"), the temporary folder ($TMPDIR, else /tmp:
// "korvane-rollback-XXXXXXXXXXXX"). Where none takes it the save is refused before it writes.
// A copy kept outside the state folder is also named in an entry there ("….elsewhere") when the
// state folder can take one. The copy is removed once the new content is whole on disk.
//
// A copy that a save which ended early (killed, or the machine stopped) left behind is found by
// the program's start and by every save (recover_interrupted_saves): in the state folder, through
// its entries, in the temporary folder and, for a save, in the folder of the file it saves. It is
// put back only over the state that its own save left: the same file (device and inode), a size
// the save could have left, and every 4 KiB page either the old content's or the new content's
// (the record holds a 64-bit hash of each page of the new content). A file that is gone or was
// changed since is left as it is, and the copy is kept aside in its folder as the plain old
// content under the name "NAME.korvane-old-content-XXXXXX". Recovery removes a ".journal" copy
// only once it has put it back.
//
// Copy layout: the old content, the page hashes of the new content (8 bytes each, least
// significant first), the text "DEV INO OLD_SIZE NEW_SIZE\nPATH\n", and a 32-byte footer
// "korvane rollback 2 " + the text's length in 12 digits + "\n". Copies of earlier versions
// (starting "korvane rollback 1\n") hold no record of the new content and are kept aside as they
// are, never put back.
//
// A copy is written under a ".partial" name and renamed to ".journal" once whole and on disk, and
// its save holds it locked (flock) while it runs; recovery takes the copy's lock and then the
// file's (both without waiting), so it never touches a copy or a file that a running save holds.
// An unlocked ".partial" copy is no rollback (its file was not written yet) and is removed once it
// has not changed for a minute. Outside the state folder, only the user's own copies count.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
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

  // Copies the old content of the regular file at `path`, which `file` describes, with the record
  // of `new_content`. Where no place takes it, fails with a message that gives each place's
  // reason and says that the file is unchanged; nothing is left behind then.
  static Result<RollbackCopy> keep(const std::string& path, const struct stat& file,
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

  std::string path_;   // the copy's own path; empty when there is none
  std::string entry_;  // its entry in the state folder, when it lies elsewhere
  int fd_ = -1;        // held locked while the save runs
  std::uint64_t old_size_ = 0;
};

// Settles every copy that a save which ended early left behind (put back, or kept aside), and
// removes stale partial ones. Given the file a save is about to write, also those in its folder.
void recover_interrupted_saves(const std::string& target = {});

}  // namespace korvane
