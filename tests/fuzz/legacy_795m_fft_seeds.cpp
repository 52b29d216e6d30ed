// Seeds for legacy_795m_fft_fuzz: valid 795M107B files of each mode and a few refused ones.
#include <limits>
#include <string>

#include "fixtures/legacy_795m_writer.h"
#include "fuzz_file.h"

using namespace korvane::testing;

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  int n = 0;
  // The counter is captured by reference and grows with each write, so no name repeats: seed0 to
  // seed3 for the modes, then seed4 and seed5.
  const auto write = [&](const Legacy795mFile& f) {
    korvane::fuzzing::write_seed_file(argv[1], "seed" + std::to_string(n++), legacy_795m_bytes(f));
  };
  for (std::uint8_t mode = 0; mode < 4; ++mode) {
    Legacy795mFile f;
    f.measurementMode = mode;
    // Gives 0, 20, 40 and 60, so the four files differ in more than their mode.
    f.lowerFrequency = static_cast<std::uint16_t>(mode * 20);
    write(f);
  }
  Legacy795mFile bad_sizes;
  bad_sizes.floatBufferBytes = 12;
  write(bad_sizes);
  Legacy795mFile nan_line;
  nan_line.lines = {1, 2, std::numeric_limits<float>::quiet_NaN(), 4, 5, 6, 7, 8};
  write(nan_line);
  return 0;
}
