// Seeds for ci_rec_fuzz: REC files written by the REC fixture writer (setup area with time, units
// and descriptors; spectrum, equidistant and unsupported blocks).
#include <string>

#include "fixtures/ci_fixtures.h"
#include "fuzz_file.h"

using namespace korvane::testing;
using korvane::fuzzing::write_seed_file;

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  RecFile full;
  full.time = {{2024, 1, 31, 12, 30, 45}};
  full.channel_units = {{1, "g"}, {2, "mm/s"}};
  full.descriptors = {{0, "Ch1", std::nullopt, std::nullopt, 2048.0f}, {1, "APS(Ch2)", 0.375f, 0.5f, 2048.0f}};
  full.blocks = {
      {16, 0, 1, 0.001, {1, 2, 3, 4}}, {9, 1, 0, 2.5, {4, 9, 16}}, {16, 0, 0, 0.001, {5, 6}}, {20, 3, 0, 1, {1}}};
  write_seed_file(argv[1], "full", rec_file_bytes(full));

  RecFile small;
  small.setup_size = 288;
  small.blocks = {{17, 2, 5, 1, {1, 1}}, {17, 2, 2, 1, {2, 2}}};
  small.tail = {1, 2};
  write_seed_file(argv[1], "small", rec_file_bytes(small));
  return 0;
}
