/*
 * Feeds JSON bodies to Args and compares what its decoders return, a value or a failure text, with
 * what is expected. Small cases sit in tables that pair a body with a decoder, and `outcome` turns
 * a Result of whatever type into text so that one loop can check them. Large bodies are built in
 * loops, and several of their results are held against those of a small array with the same
 * element, so that both ways of reading must agree. Several tests ask one Args for more than one
 * key or decoder in turn, since a failed decode must leave the others answerable.
 */
#include "core/json_args.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Each case decodes key "k" of command "cmd" from a body and expects the failure text, or ""
// for a successful decode.
struct Case {
  // A label for the failure output; it takes no part in the check.
  const char* what;
  // One std::function type lets decoders with different result types share a table.
  std::function<std::string(Args&)> decode;
  const char* body;
  // nullptr asks for a failure that begins with W and leaves the rest of its text open.
  const char* expected;
};

// Success becomes the empty string, so one string comparison covers both results. The decoded
// value is dropped here; tests that care about it read the Result itself.
template <typename T>
std::string outcome(const Result<T>& r) {
  return r.ok() ? "" : r.error();
}

// Each lambda fixes the key and reduces the decoder's own result type to text, which is what makes
// it fit Case::decode. None of them captures anything, so the tables of different tests can share
// them.
const auto text = [](Args& a) { return outcome(a.text("k")); };
const auto count = [](Args& a) { return outcome(a.count("k")); };
const auto count32 = [](Args& a) { return outcome(a.optional_count32("k")); };
const auto number = [](Args& a) { return outcome(a.number("k")); };
const auto boolean = [](Args& a) { return outcome(a.boolean("k")); };
const auto numbers = [](Args& a) { return outcome(a.number_array("k")); };
const auto bytes = [](Args& a) { return outcome(a.byte_array("k")); };
const auto channels = [](Args& a) { return outcome(a.optional_u16_array("k")); };
const auto channel = [](Args& a) { return outcome(a.channel("k")); };

// A macro and not a constant, because adjacent literals join at compile time: W "invalid channel
// ID" is a single const char* that Case can hold. Where the rest is a std::string, W + text builds
// the message at run time.
#define W "invalid args `k` for command `cmd`: "

// The rows pin that a number is classed by its spelling as well as its value: 10.0 and 1e2 are
// whole, yet they are floating point and `count` refuses them. 18446744073709551615 still fits
// u64, while one more is reported as floating point 1.8446744073709552e19. A missing key or a null
// fails `text`, but `count32` accepts both because its decoder is optional.
TEST(JsonArgs, TypeTable) {
  const Case cases[] = {
      {"text ok", text, R"({"k":"a"})", ""},
      {"text number", text, R"({"k":5})", W "invalid type: integer `5`, expected a string"},
      {"text null", text, R"({"k":null})", W "invalid type: null, expected a string"},
      {"text map", text, R"({"k":{}})", W "invalid type: map, expected a string"},
      {"text seq", text, R"({"k":[]})", W "invalid type: sequence, expected a string"},
      {"text bool", text, R"({"k":false})", W "invalid type: boolean `false`, expected a string"},
      {"missing", text, R"({"j":1})", W "command cmd missing required key k"},
      {"not an object", text, R"([1,2])", W "command cmd missing required key k"},
      {"last duplicate wins", text, R"({"k":1,"k":"x"})", ""},
      {"count ok", count, R"({"k":18446744073709551615})", ""},
      {"count negative", count, R"({"k":-1})", W "invalid value: integer `-1`, expected u64"},
      {"count fraction", count, R"({"k":10.0})", W "invalid type: floating point `10.0`, expected u64"},
      {"count exponent", count, R"({"k":1e2})", W "invalid type: floating point `100.0`, expected u64"},
      {"count 2^64", count, R"({"k":18446744073709551616})",
       W "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {"count -0", count, R"({"k":-0})", W "invalid type: floating point `-0.0`, expected u64"},
      {"count string", count, R"({"k":"10"})", W "invalid type: string \"10\", expected u64"},
      {"u32 max", count32, R"({"k":4294967295})", ""},
      {"u32 null", count32, R"({"k":null})", ""},
      {"u32 absent", count32, R"({})", ""},
      {"u32 over", count32, R"({"k":4294967296})", W "invalid value: integer `4294967296`, expected u32"},
      {"number int", number, R"({"k":3})", ""},
      {"number null", number, R"({"k":null})", W "invalid type: null, expected f64"},
      {"bool 1", boolean, R"({"k":1})", W "invalid type: integer `1`, expected a boolean"},
      {"numbers", numbers, R"({"k":[1,2.5,-0]})", ""},
      {"numbers element", numbers, R"({"k":[1,"x"]})", W "invalid type: string \"x\", expected f64"},
      {"numbers map", numbers, R"({"k":{}})", W "invalid type: map, expected a sequence"},
      {"bytes 256", bytes, R"({"k":[0,255,256]})", W "invalid value: integer `256`, expected u8"},
      {"bytes float", bytes, R"({"k":[1.5]})", W "invalid type: floating point `1.5`, expected u8"},
      {"bytes object", bytes, R"({"k":{"0":1}})", W "invalid type: map, expected a sequence"},
      {"u16 over", channels, R"({"k":[65536]})", W "invalid value: integer `65536`, expected u16"},
      {"u16 empty", channels, R"({"k":[]})", ""},
      {"channel ok", channel, R"({"k":"__CHANNEL__:+7"})", ""},
      {"channel prefix", channel, R"({"k":"CHANNEL:7"})", W "invalid channel string"},
      {"channel id", channel, R"({"k":"__CHANNEL__:x"})", W "invalid channel ID"},
      {"channel empty id", channel, R"({"k":"__CHANNEL__:"})", W "invalid channel ID"},
      {"channel id over", channel, R"({"k":"__CHANNEL__:4294967296"})", W "invalid channel ID"},
      {"channel number", channel, R"({"k":7})", W "invalid type: integer `7`, expected a string"},
      {"string escapes", text, R"({"k":["a"],"k":"x\"\n\u0001"})", ""},
      {"quoted in messages", count, R"({"k":"x\"\n\t\\\u0001\u00a0é"})",
       W "invalid type: string \"x\\\"\\n\\t\\\\\\u{1}\\u{a0}é\", expected u64"},
      {"broken JSON", text, R"({"k":)", nullptr},
  };
  for (const Case& c : cases) {
    // A new Args for each row, so that nothing read from one body can affect the next.
    Args args("cmd", c.body);
    const std::string got = c.decode(args);
    if (c.expected) {
      EXPECT_EQ(got, c.expected) << c.what;
    } else {
      EXPECT_TRUE(got.starts_with(W)) << c.what << ": " << got;
    }
  }
}

// A null element of a number array is NaN; null anywhere else stays refused.
TEST(JsonArgs, NullElementsOfNumberArrays) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::string long_bytes = "[";
  std::vector<double> long_values;
  // Each i % 256 fits a byte (i = 300 gives 44), so the array looks like byte data until its last
  // element. The comma after each number lets the null be appended directly, and the NaN pushed
  // after the loop is that null's counterpart at index 2000.
  for (int i = 0; i < 2000; ++i) {
    long_bytes += std::to_string(i % 256) + ",";
    long_values.push_back(i % 256);
  }
  long_values.push_back(nan);
  struct NullCase {
    std::string body;
    std::vector<double> values;  // when `error` is empty
    std::string error;
  };
  const NullCase cases[] = {
      {R"({"k":[null]})", {nan}, ""},
      {R"({"k":[1,null,2.5,null,-3]})", {1, nan, 2.5, nan, -3}, ""},
      {R"({"k":[null,-0]})", {nan, -0.0}, ""},
      // A long array of byte values with a null among them is read from the tree.
      {R"({"k":)" + long_bytes + "null]}", long_values, ""},
      {R"({"k":null})", {}, W "invalid type: null, expected a sequence"},
      {R"({"k":[[null]]})", {}, W "invalid type: sequence, expected f64"},
      {R"({"k":[1,{"x":null}]})", {}, W "invalid type: map, expected f64"},
  };
  // NaN is unequal to itself, so comparing the vectors with == would fail on the very elements
  // under test. The four-iterator std::equal also compares the lengths. Zeros of either sign count
  // as equal here.
  auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); });
  };
  for (const NullCase& c : cases) {
    Args args("cmd", c.body);
    const auto r = args.number_array("k");
    if (!c.error.empty()) {
      EXPECT_EQ(outcome(r), c.error) << c.body;
    } else {
      // ASSERT, not EXPECT: the test must end before *r is read from a Result that holds an error.
      ASSERT_TRUE(r.ok()) << c.body << ": " << r.error();
      EXPECT_TRUE(same(*r, c.values)) << c.body.substr(0, 40);
    }
  }
  // Scalars and the elements of other arrays: null is no number there.
  const Case refused[] = {
      {"number", number, R"({"k":null})", W "invalid type: null, expected f64"},
      {"bytes", bytes, R"({"k":[1,null]})", W "invalid type: null, expected u8"},
      {"u16", channels, R"({"k":[null]})", W "invalid type: null, expected u16"},
  };
  for (const Case& c : refused) {
    Args args("cmd", c.body);
    EXPECT_EQ(c.decode(args), c.expected) << c.what;
  }
  // For an optional number null means no value: the decode succeeds with nullopt, where `number`
  // refuses the same body in the table above.
  Args optional("cmd", R"({"k":null})");
  EXPECT_EQ(optional.optional_number("k").value(), std::nullopt);
}

// The array must give the same result whichever decoder asks for it, and its size must not disturb
// the members before and after it. One Args serves the decoders in turn, so `byte_array` may not
// use up the bytes that `number_array` and `optional_u16_array` read next.
TEST(JsonArgs, LargeByteArraysDecodeAsTheTreeWould) {
  std::vector<std::uint8_t> big;
  std::string big_text = "[";
  for (int i = 0; i < 3000; ++i) {
    // 7 shares no factor with 256, so the values run through the whole byte range before they
    // repeat: i = 36 gives 252 and i = 37 gives 259 % 256 = 3.
    big.push_back(static_cast<std::uint8_t>(i * 7 % 256));
    // to_string takes the byte as an integer and writes its digits. The space after each comma
    // makes the reader skip whitespace inside a large array.
    big_text += (i ? ", " : "") + std::to_string(big.back());
  }
  // Copied while the array is still open; after the next line the text would end in "],256]" and
  // be broken JSON instead of an array with one value out of range.
  const std::string tail_256 = big_text + ",256]";
  big_text += "]";
  const std::vector<double> as_numbers(big.begin(), big.end());
  const std::vector<std::uint16_t> as_u16(big.begin(), big.end());
  const std::string body = R"({"a":1,"k":)" + big_text + R"(,"z":"t"})";
  {
    Args args("cmd", body);
    EXPECT_EQ(args.byte_array("k").value(), big);
    EXPECT_EQ(args.number_array("k").value(), as_numbers);
    EXPECT_EQ(args.optional_u16_array("k").value(), as_u16);
    EXPECT_EQ(args.text("k").error(), W "invalid type: sequence, expected a string");
    EXPECT_EQ(args.count("a").value(), 1u);
    EXPECT_EQ(args.text("z").value(), "t");
  }
  // Handed over without a copy, for the one decoder of the key; a short array from the tree.
  {
    // Each key is taken just once here, since taking gives the bytes away. The short array checks
    // that the same call also works where there is no large decoded array to hand over.
    Args args("cmd", R"({"s":[3, 4],"k":)" + big_text + "}");
    EXPECT_EQ(args.take_byte_array("k").value(), big);
    EXPECT_EQ(args.take_byte_array("s").value(), (std::vector<std::uint8_t>{3, 4}));
  }
  struct BytesCase {
    std::string body;
    std::string expected;  // the failure text, or "" when the bytes are `big`
  };
  // With a duplicate key the last value counts in both directions: a large array replaces [1], and
  // [1.5] replaces a large array, whose bytes must not be returned in its place. The broken body
  // fails `k` although its array was complete before the fault.
  const BytesCase cases[] = {
      {R"({"k":[1],"k":)" + big_text + "}", ""},
      {R"({"k":)" + big_text + R"(,"k":[1.5]})", W "invalid type: floating point `1.5`, expected u8"},
      {R"({"k":)" + tail_256 + "}", W "invalid value: integer `256`, expected u8"},
      {R"({"k":)" + big_text + R"(,"j":-0,"j":[)", W "The JSON document has an improper structure: missing or "
                                                     "superfluous commas, braces, missing keys, etc."},
      {R"({"j":)" + big_text + "}", W "command cmd missing required key k"},
  };
  for (const BytesCase& c : cases) {
    Args args("cmd", c.body);
    const auto r = args.byte_array("k");
    EXPECT_EQ(r.ok() ? "" : r.error(), c.expected) << c.body.substr(0, 40);
    if (r.ok()) {
      // `big` is the right answer for whichever row succeeds, so the rows carry only a failure
      // text.
      EXPECT_EQ(*r, big);
    }
  }
}

// A large array with one value that is no byte fails the byte decoder with that value's message,
// as a small array does (the large one stays out of the tree: bench/read_memory_bench measures
// it), and other decoders read it whole.
TEST(JsonArgs, LargeArrayWithOneBadValueFailsAsASmallOneDoes) {
  std::string ones;
  for (int i = 0; i < 3000; ++i) ones += "1,";
  // Each text is put into the array as it stands. They cover a whole number out of range, other
  // number spellings, other JSON types and a string that is not valid UTF-8.
  for (const std::string bad : {"256", "-0", "1.5", "1e2", "-1", "18446744073709551616", "\"x\"", "null", "true", "[1]",
                                "{\"a\":1}", "\"\xFF\""}) {
    // The bad value stands at index 3000, behind 3000 good ones. The 300 after it is no byte
    // either, so the decoder has to report the first fault: for "256" the message names 256, not
    // 300.
    Args large("cmd", R"({"k":[)" + ones + bad + ",2,300],\"z\":\"t\"}");
    Args small("cmd", R"({"k":[1,)" + bad + "],\"z\":\"t\"}");
    // The small array's message is the reference, so this test checks that the two agree; the
    // wording itself is pinned by TypeTable.
    EXPECT_EQ(outcome(large.byte_array("k")), outcome(small.byte_array("k"))) << bad;
    EXPECT_EQ(outcome(large.text("z")), outcome(small.text("z"))) << bad;
  }
  // A body the caller keeps (the Args copies what it leaves out), as the one above it took.
  const std::string spectrum_body = R"({"k":[)" + ones + "1.5,2]}";
  // Numbers are read first and bytes second from the same Args: a successful read as f64 must not
  // hide that 1.5 is no byte. The size is 3000 ones plus 1.5 and 2, which puts 1.5 at index 3000.
  Args spectrum("cmd", spectrum_body);
  const auto whole = spectrum.number_array("k");
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->size(), 3002u);
  EXPECT_EQ(whole->at(3000), 1.5);
  EXPECT_EQ(spectrum.byte_array("k").error(), W "invalid type: floating point `1.5`, expected u8");
}

// A large array of numbers, read from its text (in pieces side by side when it is long), gives
// what the tree gives each of its elements, bit for bit; one element that is no number within
// range fails it as it fails a small array, wherever it stands.
TEST(JsonArgs, LargeNumberArraysDecodeAsTheTreeWould) {
  // Many of these sit where rounding is decided. 9007199254740993 is 2^53 + 1, which a double
  // cannot hold, so it becomes 9007199254740992. 2.4703282292062328e-324 lies just above half the
  // smallest subnormal and rounds up to it, while the same number ending in 27 lies just below and
  // becomes 0. 1.7976931348623158e308 still rounds to the largest double. The last entries add
  // whitespace and very long digit strings.
  const std::vector<std::string> elements = {"0",
                                             "-0",
                                             "-0.0",
                                             "0e5",
                                             "1",
                                             "-1",
                                             "7.0",
                                             "1e5",
                                             "1E+5",
                                             "-2.5e-3",
                                             "0.1",
                                             "0.30000000000000004",
                                             "3.141592653589793238462643383279502884197",
                                             "9007199254740993",
                                             "-9223372036854775808",
                                             "-9223372036854775809",
                                             "18446744073709551615",
                                             "18446744073709551616",
                                             "123456789012345678901234567890",
                                             "1.7976931348623157e308",
                                             "1.7976931348623158e308",
                                             "2.2250738585072011e-308",
                                             "4.9e-324",
                                             "2.4703282292062328e-324",
                                             "2.4703282292062327e-324",
                                             "1e-400",
                                             "-1e-400",
                                             "0.00000000000000000000000000001234567890123456789012345e-5",
                                             "null",
                                             " 5",
                                             "6 ",
                                             "\n7\t",
                                             "1" + std::string(300, '0'),
                                             "0." + std::string(400, '0') + "1"};
  // Comparing bits tells -0.0 from 0.0 and shows a difference in the last place. NaNs are first
  // replaced by one fixed NaN, because two of them may differ in bits and still both stand for
  // null.
  const auto bits = [](const std::vector<double>& v) {
    std::vector<std::uint64_t> out;
    for (double x : v) out.push_back(std::bit_cast<std::uint64_t>(std::isnan(x) ? std::nan("") : x));
    return out;
  };
  // Decodes one element in an array of its own, which gives the reference value for that text.
  const auto tree = [&](const std::string& element) {
    Args small("cmd", R"({"k":[)" + element + "]}");
    return small.number_array("k");
  };
  // Parallel to `elements`: each[k] is the value of elements[k], so the loops below can build the
  // text and the wanted numbers with one index.
  std::vector<double> each;
  for (const std::string& e : elements) {
    const auto v = tree(e);
    ASSERT_TRUE(v.ok()) << e << ": " << v.error();
    each.push_back(v->at(0));
  }
  // Short and long arrays of the elements, each element again and again.
  for (const std::size_t copies : {20u, 2000u}) {
    std::string joined;
    std::vector<double> want;
    for (std::size_t i = 0; i < copies; ++i) {
      for (std::size_t k = 0; k < elements.size(); ++k) {
        joined += (joined.empty() ? "" : ",") + elements[k];
        want.push_back(each[k]);
      }
    }
    const std::string body = R"({"a":1,"k":[)" + joined + R"(],"z":"t"})";
    Args args("cmd", body);
    const auto got = args.number_array("k");
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(bits(*got), bits(want)) << copies;
    EXPECT_EQ(args.text("z").value(), "t");
    // So too when the body is known to be well-formed.
    Args known("cmd", std::string(body), Args::WellFormed{});
    // The promise of well-formed text may change how the array is read but not the numbers, signs
    // of zero included.
    const auto again = known.number_array("k");
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(bits(*again), bits(want)) << copies;
    EXPECT_EQ(known.text("z").value(), "t");
  }
  // One bad element among 120,000 numbers of four characters: around where the first two pieces
  // meet (a piece is 256 KiB of text), at the start and at the end.
  std::vector<std::string> filler(120000, "1.25");
  for (const std::string bad : {"-1e400", "01", "1.", "+1", "1e", "\"x\"", "[1]", "nul", "1 2", ""}) {
    // An element and its comma take five characters and a piece has 262,144, so the first piece
    // ends near 262,144 / 5 = 52,428.8, which is why the indexes are 52428 and 52429. A fault
    // there must be noticed whichever piece it falls in.
    for (const std::size_t at : {0u, 52428u, 52429u, 119999u}) {
      std::vector<std::string> items = filler;
      // The empty text leaves a comma with no value beside it, so the fault is in the array's
      // punctuation and not in a number.
      items[at] = bad;
      std::string joined = items[0];
      for (std::size_t i = 1; i < items.size(); ++i) joined += "," + items[i];
      Args large("cmd", R"({"k":[)" + joined + "]}");
      Args small("cmd", R"({"k":[1.25,)" + bad + ",1.25]}");
      // The small array has its bad element in the middle, so the message may not depend on the
      // position even when the large one has it first or last.
      EXPECT_EQ(outcome(large.number_array("k")), outcome(small.number_array("k"))) << bad << " at " << at;
    }
  }
}

// An absent key is no failure for an optional decoder, as the "u32 absent" row shows. A bytes
// payload has no keys at all, so even an optional key has to fail instead of giving nullopt.
TEST(JsonArgs, BytesPayloadFailsEveryKeyOptionalToo) {
  Args args("cmd", Args::RawBytes{});
  EXPECT_EQ(args.optional_text("k").error(),
            W "command cmd expected a value for key k but the IPC call used a bytes payload");
}

TEST(JsonArgs, DeepNestingIsRefusedNotRecursed) {
  const std::string too_deep = "recursion limit exceeded: more than 128 levels of nesting";
  // The closing brackets are all there, so depth is the only thing to refuse. A reader that called
  // itself once per level could run out of stack on 100,000 of them.
  std::string deep = "{\"k\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  Args args("cmd", deep);
  EXPECT_EQ(args.text("k").error(), W + too_deep);
  // 128 levels, the argument object's included, are read.
  const auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  // 127 arrays and the object around them make exactly 128 levels. The type error proves that the
  // value was read, since a refusal for depth would have another text.
  Args deepest("cmd", "{\"k\":" + nested(127) + "}");
  EXPECT_EQ(deepest.text("k").error(), W "invalid type: sequence, expected a string");
  // Nesting too deep in one member fails that member's key alone.
  Args other("cmd", "{\"a\":\"x\",\"k\":" + nested(128) + "}");
  EXPECT_EQ(other.text("a").value(), "x");
  EXPECT_EQ(other.text("k").error(), W + too_deep);
}

// A value that the reader cannot read (a number beyond an f64, text that is no UTF-8) fails the
// key that holds it, with what failed; the other keys decode, and a member that no key reads
// fails nothing.
TEST(JsonArgs, UnreadableValueFailsItsOwnKey) {
  const std::string beyond =
      "invalid value: number `1e400`, expected f64 of at most 1.7976931348623157e308 in magnitude";
  // `k_error` is the text after W, and empty when `k` must decode.
  struct Body {
    std::string body, k_error;
  };
  std::string ones;
  for (int i = 0; i < 3000; ++i) ones += "1.5,";
  // Too large and too small are treated differently: 1e400 is refused, while 1e-400 is accepted.
  // The \xFF has a literal of its own because raw strings do not process escapes. In the last row
  // only `z` is unreadable, and as nothing asks for it, nothing fails.
  const Body bodies[] = {
      {R"({"a":[1,2],"k":[1,1e400,2]})", beyond},
      {R"({"a":[1,2],"k":{"x":[-1E+400]}})",
       "invalid value: number `-1E+400`, expected f64 of at most "
       "1.7976931348623157e308 in magnitude"},
      {R"({"a":[1,2],"k":[1.7976931348623159e308]})",
       "invalid value: number `1.7976931348623159e308`, expected f64 "
       "of at most 1.7976931348623157e308 in magnitude"},
      {R"({"a":[1,2],"k":[)" + std::string(400, '9') + "]}", "invalid value: number `" + std::string(400, '9') +
                                                                 "`, expected f64 of at most 1.7976931348623157e308 in "
                                                                 "magnitude"},
      {R"({"a":[1,2],"k":["\u00e9", 2, "x)"
       "\xFF"
       R"("]})",
       "The input is not valid UTF-8"},
      {R"({"a":[1,2],"k":[)" + ones + "1e400]}", beyond},  // a large array, left out of the tree
      {R"({"a":[1,2],"k":[1e-400,0.0001e-400,1e308]})", ""},
      {R"({"a":[1,2],"z":1e400,"k":[1]})", ""},
  };
  for (const Body& b : bodies) {
    Args args("cmd", b.body);
    // `a` is decoded before `k` is asked for and must give its two numbers whatever is wrong with
    // `k`.
    const auto a = args.number_array("a");
    ASSERT_TRUE(a.ok()) << a.error() << " " << b.body.substr(0, 60);
    EXPECT_EQ(*a, (std::vector<double>{1, 2}));
    const auto k = args.number_array("k");
    // W is added only for a failure; a successful row has to compare equal to the bare empty
    // string.
    EXPECT_EQ(outcome(k), b.k_error.empty() ? "" : W + b.k_error) << b.body.substr(0, 60);
  }
}

// The three defaults differ from one another, so a field that was skipped or filled from the wrong
// place shows up in the comparison.
struct Settings {
  double ratio = 0.5;
  std::uint64_t bins = 10;
  std::uint32_t guard = 2;
};
// The order matters for the array form, which fills fields by position: [0.25,3] sets ratio and
// bins and leaves guard at 2. The third entry of `bins` is the type name used in its failure text,
// "expected usize".
constexpr SettingsField<Settings> kSettingsFields[] = {
    {"ratio", &Settings::ratio}, {"bins", &Settings::bins, "usize"}, {"guard", &Settings::guard}};

TEST(JsonArgs, SettingsRecords) {
  struct SettingsCase {
    const char* body;
    const char* error;  // nullptr: decodes to the values below
    Settings value;
  };
  // An unknown field such as "other" is skipped, but a known field given twice is refused. Null
  // for the whole record is accepted, while null for a single field fails like any other wrong
  // type.
  const SettingsCase cases[] = {
      {R"({})", nullptr, {}},
      {R"({"k":null})", nullptr, {}},
      {R"({"k":{}})", nullptr, {}},
      {R"({"k":{"guard":7,"other":"x"}})", nullptr, {0.5, 10, 7}},
      {R"({"k":[0.25,3]})", nullptr, {0.25, 3, 2}},
      {R"({"k":[0.25,3,4,5]})", W "invalid length 4, expected fewer elements in array", {}},
      {R"({"k":{"bins":1,"bins":2}})", W "duplicate field `bins`", {}},
      {R"({"k":{"bins":-1}})", W "invalid value: integer `-1`, expected usize", {}},
      {R"({"k":{"ratio":"x"}})", W "invalid type: string \"x\", expected f64", {}},
      {R"({"k":{"ratio":null}})", W "invalid type: null, expected f64", {}},
      {R"({"k":[null]})", W "invalid type: null, expected f64", {}},
      {R"({"k":"x"})", W "invalid type: string \"x\", expected struct Settings", {}},
      {R"({"k":5})", W "invalid type: integer `5`, expected struct Settings", {}},
  };
  for (const auto& c : cases) {
    Args args("cmd", c.body);
    auto r = args.optional_settings("k", "Settings", kSettingsFields, Settings{});
    if (c.error) {
      EXPECT_EQ(r.ok() ? std::string() : r.error(), c.error) << c.body;
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.body << ": " << r.error();
    // The decoder may give no record at all, as for an absent key; value_or turns that into the
    // defaults, so those rows can be compared like the rest.
    const Settings s = r.value().value_or(Settings{});
    EXPECT_EQ(s.ratio, c.value.ratio) << c.body;
    EXPECT_EQ(s.bins, c.value.bins) << c.body;
    EXPECT_EQ(s.guard, c.value.guard) << c.body;
  }
}

}  // namespace
}  // namespace korvane
