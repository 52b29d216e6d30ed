// The raw REC reader over any bytes: a measurement (valid JSON) or a message text, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz_reply.h"
#include "readers/ci/rec_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto r = korvane::readers::ci::parse_raw_rec(std::span<const std::uint8_t>(data, size), "fuzz.rec");
  if (r.ok() && r->channels.empty()) std::abort();
  korvane::fuzzing::expect_reply(r, [](const auto& m) { return korvane::readers::ci::ci_measurement_json(m); });
  return 0;
}
