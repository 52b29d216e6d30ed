// Any bytes as a RUCD pair: the first two bytes (little-endian) give the length of the CSV part,
// the rest is the WAV. A record (valid JSON) or a message text, never a crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_file.h"
#include "fuzz_reply.h"
#include "readers/rucd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t csv_size = std::min<std::size_t>(size - 2, data[0] | (data[1] << 8));
  korvane::fuzzing::write_fuzz_file("m.csv", {data + 2, csv_size});
  const std::string wav = korvane::fuzzing::write_fuzz_file("m.wav", {data + 2 + csv_size, size - 2 - csv_size});
  auto r = korvane::readers::read_rucd(wav);
  korvane::fuzzing::expect_reply(r, [](const auto& m) { return korvane::readers::rucd_measurement_json(m); });
  return 0;
}
