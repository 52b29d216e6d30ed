// Any argument text, decoded as every argument type: a reply, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json_args.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  korvane::Args args("fuzz_command", text);
  (void)args.text("a");
  (void)args.count("b");
  (void)args.optional_count32("c");
  (void)args.number_array("d");
  (void)args.byte_array("e");
  (void)args.optional_u16_array("f");
  (void)args.channel("g");
  (void)args.boolean("h");
  return 0;
}
