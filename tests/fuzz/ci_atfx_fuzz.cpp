// ATFX document reading over any text: a document or a message text, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.h"
#include "fuzz_reply.h"
#include "readers/ci/atfx_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!korvane::is_valid_utf8(text)) return 0;
  const auto r = korvane::readers::ci::read_atfx_document_text(text, "fuzz.atfx");
  korvane::fuzzing::expect_reply(r);
  return 0;
}
