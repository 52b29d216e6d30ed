// The raw REC reader over any bytes: a measurement (written to JSON) or a message, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "readers/ci/rec_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto r = korvane::readers::ci::parse_raw_rec(std::span<const std::uint8_t>(data, size), "fuzz.rec");
  if (r.ok()) {
    if (r->channels.empty()) std::abort();
    (void)korvane::readers::ci::ci_measurement_json(*r);
  } else if (r.error().empty()) {
    std::abort();
  }
  return 0;
}
