// Parts of a path given as text, by the rules the readers share: the last component (trailing
// separators and "." components ignored, none for ".." or a bare root), its extension (the text
// after its last dot; none without a dot or when the only dot is its first character), the path
// with its extension replaced, the parent folder, joining, and a key that compares paths
// component by component.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The last component of `path`, or none.
std::optional<std::string_view> path_file_name(std::string_view path);
// The last component when it exists and is valid UTF-8, else the empty text.
std::string path_file_name_text(std::string_view path);
// The extension of the last component, or none.
std::optional<std::string_view> path_extension(std::string_view path);
// `path` cut after the stem of its last component, then "." and `extension` (appended when the
// component has none); `path` unchanged when it has no last component.
std::string path_with_extension(std::string_view path, std::string_view extension);
// The path without its last component ("" for a bare name), or none when it has no last component.
std::optional<std::string> path_parent(std::string_view path);
// `name` below `dir`; an absolute `name` replaces `dir`.
std::string path_join(std::string_view dir, std::string_view name);
// `path` with repeated separators and "." components removed, for comparing paths.
std::string path_compare_key(std::string_view path);

}  // namespace korvane
