/*
 * Turns the JSON text of a dialog call into option structs, and derives the file pattern and start
 * folder that a chooser needs. Both public parsers first get the root object through
 * `parse_object`, then read members with the small typed helpers. A member of the wrong type fails
 * the whole call with a message naming the problem, while an absent or null optional member leaves
 * a default.
 */
#include "shell/dialog_options.h"

#include <cctype>
#include <filesystem>

#include <simdjson.h>

namespace korvane::shell {
namespace {

using simdjson::dom::element;
using simdjson::dom::object;

// An absent key and a JSON null both give an empty optional, which is a success; a value of
// another type is the failure. An empty string stays distinct from absent.
Result<std::optional<std::string>> optional_string(const object& obj, std::string_view key) {
  element v;
  if (obj.at_key(key).get(v) != simdjson::SUCCESS || v.is_null()) return std::optional<std::string>();
  std::string_view s;
  if (v.get(s) != simdjson::SUCCESS) return fail("`" + std::string(key) + "` must be a string");
  return std::optional<std::string>(std::string(s));
}

Result<bool> optional_bool(const object& obj, std::string_view key) {
  element v;
  if (obj.at_key(key).get(v) != simdjson::SUCCESS || v.is_null()) return false;
  bool b = false;
  if (v.get(b) != simdjson::SUCCESS) return fail("`" + std::string(key) + "` must be a boolean");
  return b;
}

// No `filters` means an empty list. One bad filter or extension fails the call, so no partial list
// is returned.
Result<std::vector<DialogFilter>> parse_filters(const object& obj) {
  std::vector<DialogFilter> out;
  element v;
  if (obj.at_key("filters").get(v) != simdjson::SUCCESS || v.is_null()) return out;
  simdjson::dom::array arr;
  if (v.get(arr) != simdjson::SUCCESS) return fail("`filters` must be an array");
  for (element f : arr) {
    object fo;
    if (f.get(fo) != simdjson::SUCCESS) return fail("a filter must be an object");
    DialogFilter filter;
    KORVANE_TRY(auto name, optional_string(fo, "name"));
    filter.name = name.value_or("");
    simdjson::dom::array exts;
    // Unlike `name`, this member is required: absent, null and non-array all end here. An empty
    // array passes.
    if (fo.at_key("extensions").get(exts) != simdjson::SUCCESS) return fail("a filter needs `extensions`");
    for (element e : exts) {
      std::string_view s;
      if (e.get(s) != simdjson::SUCCESS) return fail("an extension must be a string");
      filter.extensions.emplace_back(s);
    }
    out.push_back(std::move(filter));
  }
  return out;
}

// The returned object points into the parser's own storage, so the caller must keep `parser`
// alive, and not parse with it again, while reading the object.
Result<object> parse_object(simdjson::dom::parser& parser, std::string_view json) {
  element root;
  // The last argument has simdjson copy the text into a padded buffer, since it reads past the end
  // of its input and a plain view promises no such room.
  if (parser.parse(json.data(), json.size(), true).get(root) != simdjson::SUCCESS)
    return fail("the arguments are not valid JSON");
  object obj;
  if (root.get(obj) != simdjson::SUCCESS) return fail("the arguments must be an object");
  return obj;
}

}  // namespace

Result<FileDialogOptions> parse_file_dialog_options(std::string_view args_json) {
  simdjson::dom::parser parser;
  KORVANE_TRY(object args, parse_object(parser, args_json));
  FileDialogOptions out;
  element v;
  // Arguments without `options` are accepted and give the defaults.
  if (args.at_key("options").get(v) != simdjson::SUCCESS || v.is_null()) return out;
  object obj;
  if (v.get(obj) != simdjson::SUCCESS) return fail("`options` must be an object");
  KORVANE_TRY(out.title, optional_string(obj, "title"));
  KORVANE_TRY(out.filters, parse_filters(obj));
  KORVANE_TRY(out.multiple, optional_bool(obj, "multiple"));
  KORVANE_TRY(out.directory, optional_bool(obj, "directory"));
  KORVANE_TRY(out.default_path, optional_string(obj, "defaultPath"));
  return out;
}

Result<MessageDialogOptions> parse_message_dialog_options(std::string_view args_json) {
  simdjson::dom::parser parser;
  KORVANE_TRY(object args, parse_object(parser, args_json));
  MessageDialogOptions out;
  KORVANE_TRY(auto message, optional_string(args, "message"));
  // Absent or null is refused here, but an empty message is let through.
  if (!message) return fail("`message` is required");
  out.message = std::move(*message);
  KORVANE_TRY(out.title, optional_string(args, "title"));
  KORVANE_TRY(auto kind, optional_string(args, "kind"));
  if (kind) {
    if (*kind != "info" && *kind != "warning" && *kind != "error")
      return fail("`kind` must be \"info\", \"warning\" or \"error\"");
    out.kind = std::move(*kind);
  }
  return out;
}

// "mp3" becomes "*.[mM][pP]3": letters turn into two-case sets, digits stay as they are. A lone
// "*" is the wildcard, while a star inside a longer extension is matched literally.
std::string extension_pattern(std::string_view extension) {
  if (extension == "*") return "*";
  std::string out = "*.";
  for (char c : extension) {
    // The character functions are undefined for negative values, which a plain char can hold for
    // bytes above 127.
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      out += '[';  // a pattern character taken literally
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

std::string dialog_folder(const std::optional<std::string>& default_path, const std::string& home) {
  if (!default_path || default_path->empty()) return home;
  namespace fs = std::filesystem;
  const fs::path path(*default_path);
  // With an error code the checks return false for an unreadable or missing path instead of
  // throwing.
  std::error_code ec;
  if (fs::is_directory(path, ec)) return path.string();
  // A bare name such as "a.txt" has no parent path and falls through to `home`.
  if (path.has_parent_path() && fs::is_directory(path.parent_path(), ec)) return path.parent_path().string();
  return home;
}

}  // namespace korvane::shell
