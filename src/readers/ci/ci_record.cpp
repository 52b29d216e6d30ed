/*
 * Dispatches a path to a reader by its extension and, for a REC file read through its siblings,
 * relabels the result so that it names the REC file.
 */
#include "readers/ci/ci_record.h"

#include "core/file_read.h"
#include "core/path_name.h"
#include "readers/ci/atfx_signals.h"
#include "readers/ci/rec_reader.h"
#include "readers/file_kinds.h"

namespace korvane::readers::ci {

Result<CiMeasurement> read_ci_record(const std::string& path) {
  const std::string extension = file_extension(path);
  const std::optional<FileKind> kind = file_kind_of_extension(extension);
  if (kind == FileKind::atfx) return read_atfx_file(path, "atfx");
  if (kind == FileKind::rec) {
    const std::string atfx = *with_extension(path, "atfx");
    const std::string dat = *with_extension(path, "dat");
    // Both siblings must exist; with either missing the raw reader takes over. A failed ATFX read
    // is returned as it is, without trying the raw reader.
    if (path_exists(atfx) && path_exists(dat)) {
      KORVANE_TRY(CiMeasurement m, read_atfx_file(atfx, "rec"));
      // The ATFX path was the one read, so the name is replaced here, before recFile copies it.
      m.fileName = ci_file_name(path);
      m.metadata["readMode"] = "REC via sibling ATFX/DAT";
      m.metadata["recFile"] = m.fileName;
      return m;
    }
    return read_raw_rec(path);
  }
  return fail("Unsupported Crystal Instruments file extension: ." + extension);
}

}  // namespace korvane::readers::ci
