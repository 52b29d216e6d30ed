/*
 * Walks the list line by line, trims spaces and carriage returns, skips blanks, comments and other
 * schemes, and collects the paths that convert.
 */
#include "shell/drop_paths.h"

#include "commands/startup_file.h"
#include "core/text.h"

namespace korvane::shell {

std::vector<std::string> paths_from_uri_list(std::string_view uri_list) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < uri_list.size()) {
    size_t end = uri_list.find('\n', pos);
    if (end == std::string_view::npos) end = uri_list.size();
    std::string_view line = uri_list.substr(pos, end - pos);
    // Set before the skips below, so `continue` still advances; a last line without a newline ends
    // the loop.
    pos = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (line.empty() || line.front() == '#' || !ascii_istarts_with(line, "file:")) continue;
    // A file URL that gives no path is dropped, not reported.
    if (auto path = commands::file_url_to_path(line)) out.push_back(std::move(*path));
  }
  return out;
}

}  // namespace korvane::shell
