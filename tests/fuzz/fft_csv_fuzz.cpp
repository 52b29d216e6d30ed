// Any bytes as a plain spectrum file: points (valid JSON) or a message text, never a crash.
#include <cstddef>
#include <cstdint>

#include "fuzz_file.h"
#include "fuzz_reply.h"
#include "readers/fft_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = korvane::fuzzing::write_fuzz_file("s.csv", {data, size});
  auto r = korvane::readers::read_fft_csv(path);
  korvane::fuzzing::expect_reply(r, [](const auto& s) { return korvane::readers::fft_csv_spectrum_json(s); });
  return 0;
}
