/*
 * Takes paths apart and builds new ones purely as text. last_component finds the final name from
 * the right, and the functions for the name, extension, replacement and parent all cut by its
 * span, with stem_length placing the dot. path_join and path_compare_key do without it. Returned
 * views point into the caller's path and must not outlive it; returned strings are copies.
 */
#include "core/path_parts.h"

#include "core/text.h"

namespace korvane {
namespace {

// Half-open offsets into the path; a span that last_component returns is never empty.
struct NameSpan {
  size_t begin = 0;
  size_t end = 0;
};

// Where the last component lies in `path`: trailing separators and "." components are skipped.
std::optional<NameSpan> last_component(std::string_view path) {
  size_t end = path.size();
  while (end > 0) {
    while (end > 0 && path[end - 1] == '/') --end;
    if (end == 0) return std::nullopt;
    size_t begin = path.rfind('/', end - 1);
    begin = begin == std::string_view::npos ? 0 : begin + 1;
    const std::string_view part = path.substr(begin, end - begin);
    if (part == ".") {
      // In "a/./" the "." begins at 2, so the next turn looks at "a/" and returns [0, 1). A "." at
      // the very start makes `end` 0, which ends the loop with no component.
      end = begin;
      continue;
    }
    if (part == "..") return std::nullopt;
    return NameSpan{begin, end};
  }
  return std::nullopt;
}

// Length of the stem of a component: up to its last dot, or all of it.
size_t stem_length(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name.size();
  return dot;
}

}  // namespace

std::optional<std::string_view> path_file_name(std::string_view path) {
  const auto span = last_component(path);
  if (!span) return std::nullopt;
  return path.substr(span->begin, span->end - span->begin);
}

std::string path_file_name_text(std::string_view path) {
  const auto name = path_file_name(path);
  // A missing name and one that is not valid UTF-8 look the same to the caller.
  if (!name || !is_valid_utf8(*name)) return {};
  return std::string(*name);
}

std::optional<std::string_view> path_extension(std::string_view path) {
  const auto name = path_file_name(path);
  if (!name) return std::nullopt;
  const size_t stem = stem_length(*name);
  // Equal lengths mean that no dot splits the name, as in ".profile". For "a." the stem is 1 of 2
  // characters, so the result is an empty extension, not none.
  if (stem == name->size()) return std::nullopt;
  return name->substr(stem + 1);
}

std::string path_with_extension(std::string_view path, std::string_view extension) {
  const auto span = last_component(path);
  if (!span) return std::string(path);
  const std::string_view name = path.substr(span->begin, span->end - span->begin);
  // With "zip", "dir/a.tar.gz/" is cut at 4 + 5 = 9 to "dir/a.tar" and becomes "dir/a.tar.zip";
  // the trailing slash goes too.
  std::string out(path.substr(0, span->begin + stem_length(name)));
  if (!extension.empty()) {
    out += '.';
    out += extension;
  }
  return out;
}

std::optional<std::string> path_parent(std::string_view path) {
  const auto span = last_component(path);
  if (!span) return std::nullopt;
  size_t end = span->begin;
  while (end > 0 && path[end - 1] == '/') --end;
  // Only slashes stood before the name, so the parent is the root: "//a" gives "/", while a bare
  // "a" has `begin` 0 and gives "".
  if (end == 0 && span->begin > 0) return std::string("/");
  return std::string(path.substr(0, end));
}

std::string path_join(std::string_view dir, std::string_view name) {
  if (!name.empty() && name[0] == '/') return std::string(name);
  std::string out(dir);
  // An empty `name` still gets the separator: "a" and "" give "a/".
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

// ".." is kept as it stands, so "a/../b" and "b" have different keys.
std::string path_compare_key(std::string_view path) {
  std::string out;
  if (!path.empty() && path[0] == '/') out += '/';
  size_t i = 0;
  bool first = true;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view part = path.substr(i, j - i);
    // A leading "." stays: "./a" and "a" are different relative paths.
    if (!part.empty() && (part != "." || (first && path[0] != '/'))) {
      // After the root's "/" no second one is added: "/a//b/" gives "/a/b".
      if (!out.empty() && out.back() != '/') out += '/';
      out += part;
    }
    if (!part.empty()) first = false;
    i = j + 1;
  }
  return out;
}

}  // namespace korvane
