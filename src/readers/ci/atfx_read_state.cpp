#include "readers/ci/atfx_read_state.h"

#include <limits>

#include "core/file_io.h"
#include "core/path_parts.h"

namespace korvane::readers::ci {

AtfxReadState::AtfxReadState(const std::string& path, const AtfxDocument& document)
    : atfx_path(path), atfx_directory(path_parent(path).value_or(".")), doc(document), metadata(document.metadata) {}

std::string resolve_dat_path(const std::string& atfx_directory, const std::string& atfx_path,
                             const std::string& identifier, const TextMap& external_files) {
  const auto it = external_files.find(identifier);
  if (it != external_files.end()) return path_join(atfx_directory, it->second);
  return path_with_extension(atfx_path, "dat");
}

Result<std::span<const std::uint8_t>> atfx_dat_bytes(AtfxReadState& state, const AtfxExternalComponent& component) {
  std::string path = resolve_dat_path(state.atfx_directory, state.atfx_path, component.identifier,
                                      state.doc.external_files);
  std::string key = path_compare_key(path);
  for (const auto& entry : state.dat.entries)
    if (entry.key == key) return std::span<const std::uint8_t>(entry.bytes);
  // Opened without blocking; anything but a regular file is refused.
  auto bytes = read_whole_file(path, std::numeric_limits<std::uint64_t>::max());
  if (!bytes.ok()) return fail(dat_unreadable_message(path, state.atfx_path, bytes.error()));
  state.dat.entries.push_back({std::move(key), std::move(path), std::move(bytes).value()});
  return std::span<const std::uint8_t>(state.dat.entries.back().bytes);
}

}  // namespace korvane::readers::ci
