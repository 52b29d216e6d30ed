// Any argument text, decoded as every argument type: a value or a message text, never a crash.
// A text that is well-formed JSON decodes alike when the Args are told so.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/json_args.h"
#include "fuzz_reply.h"

namespace {

template <typename T>
bool same_value(const T& a, const T& b) {
  return a == b;
}
bool same_value(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

template <typename R>
void expect_alike(const R& a, const R& b) {
  if (a.ok() != b.ok()) std::abort();
  if (a.ok() ? !same_value(*a, *b) : a.error() != b.error()) std::abort();
}

// The keys of `text`, a well-formed JSON text, read alike whether the Args are told so or not.
void expect_alike_known(std::string_view text) {
  korvane::Args checked("fuzz_command", text);
  korvane::Args known("fuzz_command", std::string(text), korvane::Args::WellFormed{});
  expect_alike(checked.text("a"), known.text("a"));
  expect_alike(checked.number_array("d"), known.number_array("d"));
  expect_alike(checked.byte_array("e"), known.byte_array("e"));
  expect_alike(checked.optional_u16_array("f"), known.optional_u16_array("f"));
}

}  // namespace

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
  if (!korvane::fuzzing::JsonGrammar::holds(text)) return 0;
  expect_alike_known(text);
  // The same object after a long array of numbers, so that its large arrays are scanned apart.
  const std::size_t open = text.find_first_not_of(" \t\r\n");
  if (text[open] != '{') return 0;
  const std::string_view rest = text.substr(open + 1);
  const std::size_t next = rest.find_first_not_of(" \t\r\n");
  std::string padded = "{\"~pad~\":[0.5";
  while (padded.size() < 5000) padded += ",0.5";
  padded += rest[next] == '}' ? "]" : "],";
  expect_alike_known(padded.append(rest));
  return 0;
}
