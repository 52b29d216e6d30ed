// The startup file: the first command-line argument that names a .fft file (a path or a file:
// URL), made absolute and canonical where possible, kept for get_startup_file_path.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::commands {

class StartupFileState {
 public:
  StartupFileState() = default;
  explicit StartupFileState(std::optional<std::string> path) : path_(std::move(path)) {}
  // The stored path as text (invalid UTF-8 repaired), or none.
  std::optional<std::string> get() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> path_;
};

// One argument → a path, or none when the argument is passed over. `cwd` is the current
// directory (none when it cannot be read).
std::optional<std::string> startup_file_from_arg(std::string_view arg, const std::optional<std::string>& cwd);
// Skips the program name and keeps the first argument that yields a path.
std::optional<std::string> find_startup_file(const std::vector<std::string>& argv);
std::optional<std::string> current_directory();
// A file: URL (its "file:" prefix in any letter case included) → its local path, or none when it
// names no local file (another host, or a path that decodes to invalid UTF-8 or holds a NUL).
std::optional<std::string> file_url_to_path(std::string_view url);

}  // namespace korvane::commands
