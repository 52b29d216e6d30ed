// Path text split into its parts the way readers name files: components (root, a leading ".",
// "..", names; empty and inner "." parts dropped), the last name, its stem and extension, the
// folder that holds it, and the name a measurement shows ("measurement.fft" when no valid text).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::readers {

std::vector<std::string_view> path_components(std::string_view path);
// Equal component by component ("a//b/./c" equals "a/b/c"; "x" does not equal "./x").
bool same_path(std::string_view a, std::string_view b);
// The last component when it is a name (not the root, ".", or "..").
std::optional<std::string_view> path_file_name(std::string_view path);
// Stem and extension of a file name: split at its last "."; a name whose only "." is its first
// character has no extension (".fft" has stem ".fft").
std::string_view file_name_stem(std::string_view name);
std::optional<std::string_view> file_name_extension(std::string_view name);
// The folder holding the path's last name; "." when the path names none.
std::string parent_directory(std::string_view path);
// `name` inside `dir`.
std::string join_path(std::string_view dir, std::string_view name);
// The path's file name when it has one that is valid UTF-8, else "measurement.fft".
std::string measurement_file_name(std::string_view path);

}  // namespace korvane::readers
