// Any argument text, decoded as every argument type: a value or a message text, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json_args.h"
#include "fuzz_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  korvane::Args args("fuzz_command", text);
  using korvane::fuzzing::expect_reply;
  expect_reply(args.text("a"));
  expect_reply(args.count("b"));
  expect_reply(args.optional_count32("c"));
  expect_reply(args.number_array("d"));
  expect_reply(args.byte_array("e"));
  expect_reply(args.optional_u16_array("f"));
  expect_reply(args.channel("g"));
  expect_reply(args.boolean("h"));
  return 0;
}
