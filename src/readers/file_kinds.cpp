/*
 * Opening by extension takes two steps: the path is reduced to a lower-case extension, which must
 * then equal a table entry exactly, case included.
 */
#include "readers/file_kinds.h"

#include "core/path_name.h"
#include "core/text.h"

namespace korvane::readers {

std::string file_extension(std::string_view path) {
  const auto name = path_name(path);
  if (!name || !name->extension || !is_valid_utf8(*name->extension)) return {};
  return ascii_lower(*name->extension);
}

std::optional<FileKind> file_kind_of_extension(std::string_view extension) {
  for (const FileKindRow& row : kFileKinds)
    if (row.extension == extension) return row.kind;
  return std::nullopt;
}

}  // namespace korvane::readers
