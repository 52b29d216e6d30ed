// Paths as text. Names inside a path as the readers use them: the final name component (trailing
// "/" and "." components do not count; none for "", "/", "." or a final ".."), its stem and
// extension (the text after the last dot; none when the name has no dot or its only dot is the
// first character), the path with its extension replaced, the folder to list for a path's
// siblings, and the comparison of two spellings of a path by their components. Also the path cut
// at its last "/" as the system takes it to make or rename the entry it names (the saves), and
// the refusal of a path that holds a NUL byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct PathName {
  size_t begin = 0;  // offsets of the final name component inside the path
  size_t end = 0;
  std::string_view name;
  std::string_view stem;
  std::optional<std::string_view> extension;
};

std::optional<PathName> path_name(std::string_view path);
// The final name component, or none.
std::optional<std::string_view> file_name_of(std::string_view path);
// The path up to the stem, then "." and `extension` (none when the path has no final name).
std::optional<std::string> with_extension(std::string_view path, std::string_view extension);
// The folder that holds the final name component: "." for a bare name, "/" for a name in the root.
std::string parent_folder(std::string_view path);
std::string join_path(std::string_view folder, std::string_view name);
// The components of a path: the root, a leading ".", "..", names; empty and inner "." parts
// dropped.
std::vector<std::string_view> path_components(std::string_view path);
// Equal component by component ("a//b/./c" equals "a/b/c"; "x" does not equal "./x").
bool same_path(std::string_view a, std::string_view b);

// The path cut at its last "/": `folder` is the text up to and with that "/" ("" for a bare name),
// `entry` the rest, which may be "", "." or "..". Unlike path_name, this is the entry that the
// system makes, renames or reads the link of for the path.
struct PathEntry {
  std::string_view folder;
  std::string_view entry;
};
PathEntry path_entry(std::string_view path);
// The folder to open or query for the entry of `path`: its `folder`, or "." for a bare name.
std::string entry_folder(std::string_view path);

// "file name contained an unexpected NUL byte" when the path holds a NUL, else none.
bool path_has_nul(std::string_view path);
extern const char* const kNulPathError;

}  // namespace korvane
