// DAT sample decoding: where the values of one ATFX column lie in a DAT file
// (AtfxExternalComponent) and their decoding from the file's bytes into 32-bit floats, contiguous
// or block-interleaved, little-endian "ieeefloat4" or "ieeefloat8". All offset and size
// arithmetic is checked 64-bit, and every range is tested against the file size before the output
// is reserved, so a component never asks for more memory than its DAT file holds. The plan of a
// component says which byte runs hold its values, so that only those need be read.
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

// Where a component's values lie in its DAT file, once every bound test has passed: `length`
// values of `width` bytes, one run from `start` (contiguous), or `block_count` runs of up to
// `valperblock` values, run k from start + k·blocksize (block-interleaved).
struct DatPlan {
  unsigned width = 4;
  bool interleaved = false;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  std::uint64_t blocksize = 0;
  std::uint64_t valperblock = 0;
  std::uint64_t block_count = 0;
  std::uint64_t end = 0;  // the end of the last run: no byte from here on holds a value

  // Calls `run(offset, bytes)` for every run of values, in value order.
  template <typename F>
  void for_each_run(F&& run) const {
    if (length == 0) return;
    if (!interleaved) {
      run(start, length * width);
      return;
    }
    std::uint64_t remaining = length;
    for (std::uint64_t k = 0; k < block_count; ++k) {
      const std::uint64_t count = remaining < valperblock ? remaining : valperblock;
      run(k * blocksize + start, count * width);
      remaining -= count;
    }
  }
};

// The bound tests of `component` against a DAT file of `file_size` bytes; the message of the
// first that fails.
Result<DatPlan> plan_dat_component(std::uint64_t file_size, const AtfxExternalComponent& component);

// The `length` values of `component` from the complete bytes of its DAT file, or the message of
// the first bound test that fails.
Result<std::vector<float>> decode_dat_component(std::span<const std::uint8_t> dat,
                                                const AtfxExternalComponent& component);

// Appends one float for every `width` (4 or 8) bytes of `bytes`, least significant byte first.
void decode_dat_samples(std::span<const std::uint8_t> bytes, unsigned width, std::vector<float>& out);
// The same into `out`, which has room for bytes.size() / width values.
void decode_dat_samples(std::span<const std::uint8_t> bytes, unsigned width, float* out);

// "Could not read DAT '{dat}' referenced by '{atfx}': {error}"
std::string dat_unreadable_message(std::string_view dat_path, std::string_view atfx_path, std::string_view error);
// "Signal '{name}': {message}"
std::string signal_decode_message(std::string_view name, std::string_view message);

}  // namespace korvane::readers::ci
