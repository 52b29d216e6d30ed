// Any bytes as a TXV file: the single-file parse and the companion probe give a result (the parse's
// valid JSON) or a message text, never a crash, and allocate no more than the bytes can hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_reply.h"
#include "readers/measurement.h"
#include "readers/txv/txv_identity.h"
#include "readers/txv/txv_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  namespace txv = korvane::readers::txv;
  auto m = txv::parse_txv_bytes(bytes, "fuzz.fft");
  korvane::fuzzing::expect_reply(
      m, [](const auto& measurement) { return korvane::readers::measurement_json(measurement); });
  (void)txv::companion_identity_from_head(bytes.first(std::min(size, txv::kCompanionProbeBytes)));
  return 0;
}
