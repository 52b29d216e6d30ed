// Any bytes as an "fft" file through the 795M107B probe and reader: a Measurement (valid JSON) or a
// message text, never a crash.
#include <cstddef>
#include <cstdint>

#include "fuzz_file.h"
#include "fuzz_reply.h"
#include "readers/legacy_795m_fft.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = korvane::fuzzing::write_fuzz_file("x.fft", {data, size});
  auto probe = korvane::readers::probe_legacy_795m(path);
  korvane::fuzzing::expect_reply(probe);
  if (!probe.ok()) return 0;
  // The reader runs on refused files too: its own checks must hold without the probe.
  auto m = korvane::readers::read_legacy_795m_fft(path);
  korvane::fuzzing::expect_reply(
      m, [](const auto& measurement) { return korvane::readers::measurement_json(measurement); });
  return 0;
}
