// Seeds for ci_dat_fuzz: components written by the DAT fixture writer, contiguous and
// block-interleaved, in both float widths.
#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/byte_writer.h"
#include "fixtures/ci_fixtures.h"
#include "fuzz_file.h"

using korvane::testing::append_u64;
using korvane::testing::DatBuilder;
using korvane::testing::DatComponent;
using korvane::testing::DatFloat;

namespace {

// Packs a component as ci_dat_fuzz unpacks it: 2 + 5 * 8 = 42 header bytes, then the DAT bytes.
void write_seed(const std::string& dir, int n, const DatComponent& c, const std::vector<std::uint8_t>& dat) {
  std::vector<std::uint8_t> out;
  // An index into the fuzz target's kTypes, where 0 is ieeefloat4 and 1 is ieeefloat8.
  out.push_back(c.datatype == "ieeefloat8" ? 1 : 0);
  // With no mode bit set, the target uses the five fields unreduced, so the decoder gets the
  // component exactly as built.
  out.push_back(0);
  // The order must match the target's fields[0] to fields[4], which carry no tags.
  for (std::uint64_t v : {c.length, c.inioffset, c.blocksize, c.valperblock, c.valoffsets}) append_u64(out, v);
  out.insert(out.end(), dat.begin(), dat.end());
  korvane::fuzzing::write_seed_file(dir, "seed" + std::to_string(n), out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::vector<double> a = {1, -2, 3.5, 1e30, 0, 7, 8, 9, 10, 11};
  // Counts across both widths: seed0 and seed1 hold F4, seed2 and seed3 F8.
  int n = 0;
  for (DatFloat w : {DatFloat::F4, DatFloat::F8}) {
    DatBuilder contiguous;
    contiguous.pad(16);
    const DatComponent c = contiguous.add_contiguous(a, w);
    write_seed(argv[1], n++, c, contiguous.bytes());
    DatBuilder interleaved;
    interleaved.pad(8);
    const auto cs = interleaved.add_interleaved({a, a, a}, 3, w);
    write_seed(argv[1], n++, cs[1], interleaved.bytes());
  }
  return 0;
}
