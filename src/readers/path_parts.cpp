/*
 * Splits path text at "/" and derives from the parts the last name, its stem and extension, the
 * folder and the name to show. path_components does the splitting; same_path, path_file_name and
 * parent_directory build on it, so they agree on which parts count. The work is on text alone,
 * without asking the file system. Returned views point into the caller's text, which must outlive
 * them.
 */
#include "readers/path_parts.h"

#include "core/text.h"

namespace korvane::readers {

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    out.push_back(path.substr(0, 1));
    i = 1;
  }
  // A "." is kept only as the very first part: "./x" gives "." and "x", but "/./x" gives "/" and
  // "x", since the root already holds that place.
  bool first = out.empty();
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view part = path.substr(i, j - i);
    if (!part.empty() && (part != "." || first)) out.push_back(part);
    first = false;
    i = j + 1;
  }
  return out;
}

bool same_path(std::string_view a, std::string_view b) { return path_components(a) == path_components(b); }

std::optional<std::string_view> path_file_name(std::string_view path) {
  const auto parts = path_components(path);
  if (parts.empty()) return std::nullopt;
  const std::string_view last = parts.back();
  if (last == "/" || last == "." || last == "..") return std::nullopt;
  return last;
}

std::string_view file_name_stem(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return name;
  return name.substr(0, dot);
}

std::optional<std::string_view> file_name_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A name ending in "." gets an empty extension here, not nullopt.
  if (dot == std::string_view::npos || dot == 0 || name == "..") return std::nullopt;
  return name.substr(dot + 1);
}

std::string parent_directory(std::string_view path) {
  auto parts = path_components(path);
  if (!path_file_name(path) || parts.size() < 2) return ".";
  parts.pop_back();
  std::string dir;
  for (std::string_view part : parts) {
    // The root is itself a slash, so "/a/b" gives "/a" and not "//a".
    if (!dir.empty() && dir != "/") dir += '/';
    dir += part;
  }
  return dir;
}

std::string join_path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string measurement_file_name(std::string_view path) {
  const auto name = path_file_name(path);
  if (name && is_valid_utf8(*name)) return std::string(*name);
  return "measurement.fft";
}

}  // namespace korvane::readers
