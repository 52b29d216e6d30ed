#include "readers/ci/atfx_read_state.h"

#include <cerrno>
#include <limits>

#include "core/file_io.h"
#include "core/os_error.h"
#include "core/path_name.h"

namespace korvane::readers::ci {

namespace {

// The folder of the ATFX file: "" for a bare name, "." for a path without a last component.
std::string atfx_folder(const std::string& path) {
  const auto name = path_name(path);
  if (!name) return ".";
  if (name->begin == 0) return "";
  return parent_folder(path);
}

}  // namespace

AtfxReadState::AtfxReadState(const std::string& path, const AtfxDocument& document)
    : atfx_path(path), atfx_directory(atfx_folder(path)), doc(document), metadata(document.metadata) {}

std::string resolve_dat_path(const std::string& atfx_directory, const std::string& atfx_path,
                             const std::string& identifier, const TextMap& external_files) {
  const auto it = external_files.find(identifier);
  if (it != external_files.end()) {
    // An absolute file name stands for itself.
    if (it->second.starts_with('/')) return it->second;
    return join_path(atfx_directory, it->second);
  }
  return with_extension(atfx_path, "dat").value_or(atfx_path);
}

Result<DatBuffer> read_dat_file(const std::string& path) {
  KORVANE_TRY(ReadFile file, open_regular_file(path));
  if (file.size() > std::numeric_limits<std::size_t>::max() / 2) return fail(os_error_text(EFBIG));
  // Not zero-filled first: the read fills it.
  DatBuffer buffer(static_cast<std::size_t>(file.size()));
  KORVANE_TRY(buffer.size_, file.read_at(0, buffer.data_.get(), buffer.size_));
  return buffer;
}

Result<std::span<const std::uint8_t>> atfx_dat_bytes(AtfxReadState& state, const AtfxExternalComponent& component) {
  std::string path = resolve_dat_path(state.atfx_directory, state.atfx_path, component.identifier,
                                      state.doc.external_files);
  for (const auto& entry : state.dat.entries)
    if (same_path(entry.path, path)) return entry.bytes.bytes();
  auto bytes = read_dat_file(path);
  if (!bytes.ok()) return fail(dat_unreadable_message(path, state.atfx_path, bytes.error()));
  state.dat.entries.push_back({std::move(path), std::move(bytes).value()});
  return state.dat.entries.back().bytes.bytes();
}

}  // namespace korvane::readers::ci
