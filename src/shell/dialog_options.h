// The options of the native dialogs as the page sends them, the file-chooser patterns of an
// extension filter, which match the extension in any letter case ("fft" → "*.[fF][fF][tT]"),
// and the folder a file dialog opens in.
//   open:    {"options": {"title", "filters": [{"name", "extensions": [...]}], "multiple",
//                         "directory", "defaultPath"}}   → a path, a list of paths, or null
//   save:    {"options": {"title", "filters", "defaultPath"}}   → a path or null
//   message: {"message", "title", "kind": "info" | "warning" | "error"}   → null
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace korvane::shell {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for every file
};

struct FileDialogOptions {
  std::optional<std::string> title;
  std::vector<DialogFilter> filters;
  bool multiple = false;
  bool directory = false;
  std::optional<std::string> default_path;
};

struct MessageDialogOptions {
  std::string message;
  std::optional<std::string> title;
  std::string kind = "info";
};

Result<FileDialogOptions> parse_file_dialog_options(std::string_view args_json);
Result<MessageDialogOptions> parse_message_dialog_options(std::string_view args_json);

// The glob pattern that matches `extension` without regard to letter case.
std::string extension_pattern(std::string_view extension);

// The folder a file dialog opens in: `default_path` when it names a folder, else the folder of
// the file it names when that folder exists, else `home` (never the program's working folder).
std::string dialog_folder(const std::optional<std::string>& default_path, const std::string& home);

}  // namespace korvane::shell
