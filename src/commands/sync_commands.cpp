/*
 * Holds command bodies that answer with JSON text: one saves the bytes taken from the arguments
 * through write_file_replacing, the other reports the stored startup path.
 */
#include "commands/sync_commands.h"

#include "core/file_save.h"
#include "core/json_writer.h"

namespace korvane::commands {

Result<std::string> save_file(Args& args, std::string_view kind) {
  KORVANE_TRY(std::string path, args.text("filePath"));
  KORVANE_TRY(std::vector<std::uint8_t> bytes, args.take_byte_array("bytes"));
  Result<void> written = write_file_replacing(path, bytes);
  if (!written.ok()) {
    return fail("Грешка при запис на " + std::string(kind) + " файла '" + path + "': " + written.error());
  }
  // A successful save replies with the JSON value null.
  return std::string("null");
}

Result<std::string> get_startup_file_path(Args&, CommandContext& ctx) {
  JsonWriter w;
  w.value(ctx.startup.get());
  return w.take();
}

}  // namespace korvane::commands
