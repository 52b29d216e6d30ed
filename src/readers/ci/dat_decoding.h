// DAT sample decoding: where the values of one ATFX column lie in a DAT file
// (AtfxExternalComponent) and their decoding from the file's bytes into 32-bit floats, contiguous
// or block-interleaved, little-endian "ieeefloat4" or "ieeefloat8". All offset and size
// arithmetic is checked 64-bit, and every range is tested against the file size before the output
// is reserved, so a component never asks for more memory than its DAT file holds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace korvane::readers::ci {

struct AtfxExternalComponent {
  std::string identifier;
  std::string datatype;
  std::uint64_t length = 0;
  std::uint64_t inioffset = 0;
  std::uint64_t blocksize = 0;
  std::uint64_t valperblock = 0;
  std::uint64_t valoffsets = 0;
};

// The `length` values of `component` from the complete bytes of its DAT file, or the message of
// the first bound test that fails.
Result<std::vector<float>> decode_dat_component(std::span<const std::uint8_t> dat,
                                                const AtfxExternalComponent& component);
// The values of a component: viewed where they lie when the DAT bytes already hold them as
// native float32 (contiguous "ieeefloat4", aligned, little-endian host), else decoded. A view
// stays valid while the DAT bytes do; the bytes must come from storage that can hold floats
// (see DatBuffer in atfx_read_state).
class DatValues {
 public:
  DatValues() = default;
  DatValues(DatValues&&) = default;  // the decoded list keeps its storage, so the view stays valid
  DatValues& operator=(DatValues&&) = default;
  DatValues(const DatValues&) = delete;
  DatValues& operator=(const DatValues&) = delete;

  std::span<const float> values() const { return view_; }
  bool empty() const { return view_.empty(); }
  std::size_t size() const { return view_.size(); }

 private:
  friend Result<DatValues> dat_component_values(std::span<const std::uint8_t>, const AtfxExternalComponent&);
  std::vector<float> owned_;
  std::span<const float> view_;
};

Result<DatValues> dat_component_values(std::span<const std::uint8_t> dat, const AtfxExternalComponent& component);

// Appends one float for every `width` (4 or 8) bytes of `bytes`, least significant byte first.
void decode_dat_samples(std::span<const std::uint8_t> bytes, unsigned width, std::vector<float>& out);

// "Could not read DAT '{dat}' referenced by '{atfx}': {error}"
std::string dat_unreadable_message(std::string_view dat_path, std::string_view atfx_path,
                                   std::string_view error);
// "Signal '{name}': {message}"
std::string signal_decode_message(std::string_view name, std::string_view message);

}  // namespace korvane::readers::ci
