/*
 * Turns a command-line argument into the path of a .fft file. The search tries the arguments in
 * turn: each is repaired to valid UTF-8, stripped of blanks and quotes, decoded if it is a file:
 * URL, tested for the extension, then joined to the current directory and canonicalised. A
 * std::nullopt from this conversion passes the argument over and the search goes on.
 */
#include "commands/startup_file.h"

#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <memory>

#include "core/path_name.h"
#include "core/text.h"

namespace korvane::commands {
namespace {

bool is_dot_segment(std::string_view seg, int dots) {
  std::string lower = ascii_lower(seg);
  if (dots == 1) return lower == "." || lower == "%2e";
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

}  // namespace

std::optional<std::string> file_url_to_path(std::string_view url) {
  std::string s;
  for (char c : url.substr(5))  // after "file:"
    if (c != '\t' && c != '\n' && c != '\r') s += (c == '\\') ? '/' : c;
  // The query and the fragment are no part of the path.
  if (size_t cut = s.find_first_of("?#"); cut != std::string::npos) s.resize(cut);
  // rest and the segments are views into s, so s must stay unchanged from here on.
  std::string_view rest = s;
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const size_t end = rest.find('/');
    std::string_view host = rest.substr(0, end);
    if (!host.empty() && !ascii_iequals(host, "localhost")) return std::nullopt;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  // Segments with "." and ".." resolved, as a URL parser does.
  std::vector<std::string_view> segments;
  size_t pos = 0;
  while (pos <= rest.size()) {
    size_t next = rest.find('/', pos);
    if (next == std::string_view::npos) next = rest.size();
    std::string_view seg = rest.substr(pos, next - pos);
    const bool last = next == rest.size();
    // The empty piece before a leading slash is no segment, while one after a trailing slash is
    // kept, so /a/ stays /a/.
    if (!(pos == 0 && seg.empty() && !last)) {
      if (is_dot_segment(seg, 2)) {
        if (!segments.empty()) segments.pop_back();
        if (last) segments.emplace_back();
      } else if (is_dot_segment(seg, 1)) {
        if (last) segments.emplace_back();
      } else {
        segments.push_back(seg);
      }
    }
    pos = next + 1;
  }
  std::string path;
  for (std::string_view seg : segments) {
    // Decoding comes after the split, so an escaped slash does not count as a separator when ..
    // removes a segment.
    const std::string decoded = percent_decode(seg);
    if (!is_valid_utf8(decoded) || decoded.find('\0') != std::string::npos) return std::nullopt;
    path += '/';
    path += decoded;
  }
  if (path.empty()) path = "/";
  return path;
}

std::optional<std::string> StartupFileState::get() const {
  std::lock_guard lock(mutex_);
  if (!path_) return std::nullopt;
  return to_valid_utf8(*path_);
}

std::optional<std::string> current_directory() {
  // With a null buffer getcwd allocates the result with malloc, hence std::free as the deleter.
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  if (!cwd) return std::nullopt;
  return std::string(cwd.get());
}

std::optional<std::string> startup_file_from_arg(std::string_view arg, const std::optional<std::string>& cwd) {
  const std::string text = to_valid_utf8(arg);
  std::string_view s = trim_unicode(text);
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  if (s.empty() || s.front() == '-') return std::nullopt;

  std::string path;
  if (ascii_istarts_with(s, "file:")) {
    auto from_url = file_url_to_path(s);
    if (!from_url) return std::nullopt;
    path = std::move(*from_url);
  } else {
    path = std::string(s);
  }
  const auto name = path_name(path);
  if (!name || !name->extension || !ascii_iequals(*name->extension, "fft")) return std::nullopt;
  if (path.front() != '/' && cwd) path = join_path(*cwd, path);
  // realpath fails for a file that does not exist; the path then stays as joined.
  if (char* real = realpath(path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  return path;
}

std::optional<std::string> find_startup_file(const std::vector<std::string>& argv) {
  const auto cwd = current_directory();
  for (size_t i = 1; i < argv.size(); ++i)
    if (auto path = startup_file_from_arg(argv[i], cwd)) return path;
  return std::nullopt;
}

}  // namespace korvane::commands
