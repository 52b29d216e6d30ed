// DAT decoding of any component over any bytes: the values or a message text, never a crash, and never
// more values reserved than the bytes hold.
//   input: [type byte][mode byte][5 × u64 little-endian: length, inioffset, blocksize, valperblock,
//          valoffsets][DAT bytes]; a set mode bit i brings field i into the range of the file size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/byte_reader.h"
#include "fuzz_reply.h"
#include "readers/ci/dat_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHead = 2 + 5 * 8;
  if (size < kHead) return 0;
  static const char* const kTypes[] = {"ieeefloat4", "ieeefloat8", " IEEEFLOAT8\t", "ieeefloat2", ""};
  korvane::readers::ci::AtfxExternalComponent c;
  c.identifier = "fuzz";
  c.datatype = kTypes[data[0] % 5];
  const std::uint8_t mode = data[1];
  const std::span<const std::uint8_t> dat(data + kHead, size - kHead);
  std::uint64_t fields[5];
  for (int i = 0; i < 5; ++i) {
    std::uint64_t v = korvane::load_le64(data + 2 + 8 * i);
    if (mode & (1u << i)) v %= dat.size() + 64;
    fields[i] = v;
  }
  c.length = fields[0];
  c.inioffset = fields[1];
  c.blocksize = fields[2];
  c.valperblock = fields[3];
  c.valoffsets = fields[4];
  const auto r = korvane::readers::ci::decode_dat_component(dat, c);
  korvane::fuzzing::expect_reply(r);
  if (r.ok()) {
    if (r->size() != c.length) std::abort();
    if (c.length > dat.size() / 4) std::abort();
  }
  return 0;
}
