/*
 * Splits and compares paths by their text alone, without asking the file system. path_name scans
 * from the right, and the offsets and views it finds are what file_name_of, with_extension and
 * parent_folder cut by. path_components scans from the left instead, and path_entry cuts at the
 * last slash without skipping anything. Views in the results point into the caller's text, which
 * must outlive them.
 */
#include "core/path_name.h"

namespace korvane {

std::optional<PathName> path_name(std::string_view path) {
  size_t end = path.size();
  for (;;) {
    while (end > 0 && path[end - 1] == '/') --end;
    if (end == 0) return std::nullopt;
    const size_t slash = path.rfind('/', end - 1);
    const size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view name = path.substr(begin, end - begin);
    if (name == ".") {
      if (begin == 0) return std::nullopt;  // a leading "." is the current folder, not a name
      // For "a/b/." the "." begins at 4, so `end` becomes 4; the next turn strips the slash and
      // finds "b" at [2, 3).
      end = begin;
      continue;
    }
    if (name == "..") return std::nullopt;
    PathName p;
    p.begin = begin;
    p.end = end;
    p.name = name;
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
      p.stem = name;
    } else {
      p.stem = name.substr(0, dot);
      // For "a." this is an empty extension, which is still distinct from having none.
      p.extension = name.substr(dot + 1);
    }
    return p;
  }
}

std::optional<std::string_view> file_name_of(std::string_view path) {
  const auto p = path_name(path);
  if (!p) return std::nullopt;
  return p->name;
}

std::optional<std::string> with_extension(std::string_view path, std::string_view extension) {
  const auto p = path_name(path);
  if (!p) return std::nullopt;
  std::string out(path.substr(0, p->begin + p->stem.size()));
  if (!extension.empty()) {
    out += '.';
    out += extension;
  }
  return out;
}

std::string parent_folder(std::string_view path) {
  const auto p = path_name(path);
  // Without a final name the cut starts from the end of the path: "a/.." stays "a/..", and ""
  // gives ".". The loop stops at 1 so that "/x" keeps its root.
  size_t end = p ? p->begin : path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  if (end == 0) return ".";
  return std::string(path.substr(0, end));
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    out.push_back(path.substr(0, 1));
    i = 1;
  }
  bool first = out.empty();
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view part = path.substr(i, j - i);
    // "./a" keeps its "." but "/./a" does not, because the root already cleared `first`.
    if (!part.empty() && (part != "." || first)) out.push_back(part);
    first = false;
    i = j + 1;
  }
  return out;
}

bool same_path(std::string_view a, std::string_view b) { return path_components(a) == path_components(b); }

PathEntry path_entry(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return PathEntry{{}, path};
  return PathEntry{path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string entry_folder(std::string_view path) {
  const std::string_view folder = path_entry(path).folder;
  return folder.empty() ? std::string(".") : std::string(folder);
}

const char* const kNulPathError = "file name contained an unexpected NUL byte";

// System calls read a path up to its first NUL, so such a path would name a different, shorter
// one.
bool path_has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

}  // namespace korvane
