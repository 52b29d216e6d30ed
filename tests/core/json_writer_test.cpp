/*
 * Builds JSON through JsonWriter's chained calls and compares the text with literals or with a
 * text put together one number at a time. The long-array tests run once with side-by-side
 * formatting off and once with it on, and they hand the choice back to the writer at the end. The
 * bound functions are checked by filling a writer that was sized with them.
 */
#include "core/json_writer.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(JsonWriter, KeysInWrittenOrderCompact) {
  JsonWriter w;
  // The writer puts in commas and colons itself. Keys stay in call order, so `z` comes before `a`,
  // unlike the maps written by string_map, which come out sorted.
  w.begin_object().field("z", 1).field("a", true).key("list").begin_array().value(1.5).null().end_array();
  w.key("nested").begin_object().end_object().end_object();
  EXPECT_EQ(w.str(), R"({"z":1,"a":true,"list":[1.5,null],"nested":{}})");
}

TEST(JsonWriter, NumbersShortestExactAndNonFiniteAsNull) {
  JsonWriter w;
  const std::vector<double> xs{0.1, 1e23, -0.0, std::nan(""), std::numeric_limits<double>::infinity(), 5.0};
  w.begin_array();
  // Integers must not pass through a double: the largest u64 would then lose its last digits.
  w.value(std::numeric_limits<std::uint64_t>::max()).value(std::numeric_limits<std::int64_t>::min());
  w.number_array(xs).value(std::optional<double>()).value(std::optional<double>(2.5));
  w.end_array();
  EXPECT_EQ(w.str(), "[18446744073709551615,-9223372036854775808,[0.1,1e+23,-0,null,null,5],null,2.5]");
}

TEST(JsonWriter, NumberArrayGivenUpIsReleasedOnceWritten) {
  std::vector<double> xs{1.5, -2, 1e-7};
  JsonWriter w;
  // std::move gives the vector to the writer. A plain call leaves it with the caller, which
  // LongArraysReadAsValueByValue relies on to write `a` twice.
  w.number_array(std::move(xs));
  EXPECT_EQ(w.str(), "[1.5,-2,1e-07]");
  EXPECT_EQ(xs.capacity(), 0u);  // the writer released what it was given
}

TEST(JsonWriter, StringEscapes) {
  JsonWriter w;
  static constexpr char kText[] = "q\"b\\s/\n\r\t\b\f\x01\x1f é \xff end";
  // The length is passed explicitly, less the terminating zero. The lone \xff is not valid UTF-8
  // and comes out as the replacement character, bytes EF BF BD, while the valid é and the slash
  // stay as they are.
  w.value(std::string_view(kText, sizeof kText - 1));
  EXPECT_EQ(w.str(), "\"q\\\"b\\\\s/\\n\\r\\t\\b\\f\\u0001\\u001f é \xEF\xBF\xBD end\"");
}

TEST(JsonWriter, RawSpliceAndMaps) {
  JsonWriter w;
  w.begin_array().raw(R"({"pre":[1,2]})").string_map({{"b", "2"}, {"A", "1"}}).end_array();
  EXPECT_EQ(w.str(), R"([{"pre":[1,2]},{"A":"1","b":"2"}])");
}

// A row of N numbers needs N + 1 pieces: one before the first number, one between neighbours and
// one after the last. The row {1, 0.5} becomes {"f":1,"a":0.5}.
constexpr std::array<std::string_view, 3> kObjectRow = {"{\"f\":", ",\"a\":", "}"};
constexpr std::array<std::string_view, 3> kPairRow = {"[", ",", "]"};

TEST(JsonWriter, NumberRowsBetweenRawPieces) {
  const std::vector<double> f{1, std::nan(""), -0.0}, a{0.5, 2, -std::numeric_limits<double>::infinity()};
  const auto row = [&](std::size_t i) { return std::array{f[i], a[i]}; };
  JsonWriter w;
  w.begin_object().field("n", 3).key("rows").number_rows<2>(3, kObjectRow, row);
  // The same rows with other pieces become plain pairs, and a count of 0 still writes an empty
  // array.
  w.key("pairs").number_rows<2>(3, kPairRow, row).key("none").number_rows<2>(0, kPairRow, row).end_object();
  EXPECT_EQ(w.str(), R"({"n":3,"rows":[{"f":1,"a":0.5},{"f":null,"a":2},{"f":-0,"a":null}],)"
                     R"("pairs":[[1,0.5],[null,2],[-0,null]],"none":[]})");
}

// Long arrays are formatted in parts side by side; the text is the same as value by value.
TEST(JsonWriter, LongArraysReadAsValueByValue) {
  // A fixed seed, so a failure can be repeated with the same numbers.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> d(-1e6, 1e6);
  std::vector<double> f(300'001), a(f.size());
  for (std::size_t i = 0; i < f.size(); ++i) {
    // Nulls and very small numbers are mixed in so that the texts differ in length, and no part's
    // size follows from its count of numbers.
    f[i] = i % 1000 == 7 ? std::nan("") : d(rng);
    a[i] = i % 777 == 0 ? 1e-300 * d(rng) : d(rng) / 3;
  }
  // Formats one number with a writer of its own, which gives the reference for the long runs.
  const auto number = [](std::string& out, double v) { out += JsonWriter().value(v).str(); };
  std::string want = "[[";
  for (std::size_t i = 0; i < f.size(); ++i) {
    want += i ? ",{\"f\":" : "{\"f\":";
    number(want, f[i]);
    want += ",\"a\":";
    number(want, a[i]);
    want += '}';
  }
  want += "],[";
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i) want += ',';
    number(want, a[i]);
  }
  want += "]]";

  for (bool side_by_side : {false, true}) {
    JsonWriter::set_side_by_side_for_tests(side_by_side);
    JsonWriter w;
    w.begin_array().number_rows<2>(f.size(), kObjectRow, [&](std::size_t i) { return std::array{f[i], a[i]}; });
    w.number_array(a).end_array();
    EXPECT_EQ(w.str(), want) << "side by side: " << side_by_side;
  }
  // The setting outlives the writers, so it is cleared for the tests that follow. The loop uses
  // EXPECT, which does not return early, so this line is reached after a mismatch too.
  JsonWriter::set_side_by_side_for_tests(std::nullopt);
}

// Floats in their own shortest digits, not those of the doubles they widen to.
TEST(JsonWriter, FloatsInTheirOwnDigits) {
  // 0.1f widened to a double would print as 0.10000000149011612; the shortest text that reads back
  // as the same float is 0.1.
  const std::vector<float> xs{0.1f, -0.0f, 1e-45f, 3.4028235e38f, 16777216.0f, std::nanf(""), -INFINITY};
  const std::string want = "[0.1,-0,1e-45,3.4028235e+38,16777216,null,null]";
  EXPECT_EQ(JsonWriter().f32_array(xs).str(), want);
  JsonWriter w;
  w.begin_array();
  for (float x : xs) w.value_f32(x);
  EXPECT_EQ(w.end_array().str(), want);
}

// A writer sized by the bounds never grows, whatever the numbers and texts.
TEST(JsonWriter, SizedByBoundsNeverGrows) {
  const std::vector<double> longest(140'000, -2.2250738585072014e-308);  // 24 characters
  const std::vector<std::string> texts{std::string(40, '\x01'), "\xff\xfe", "plain"};
  const std::map<std::string, std::string> map{{"\"", std::string(9, '\\')}};
  const std::size_t bound = JsonWriter::number_rows_bound<2>(longest.size(), kObjectRow) +
                            JsonWriter::number_array_bound(longest.size()) + JsonWriter::string_array_bound(texts) +
                            JsonWriter::string_map_bound(map) + JsonWriter::string_bound(texts[0]) + 2;
  for (bool side_by_side : {false, true}) {
    JsonWriter::set_side_by_side_for_tests(side_by_side);
    JsonWriter w(bound);
    // Read before anything is written. A string that outgrows its capacity has to enlarge it, so
    // an equal capacity at the end shows that the bound was enough.
    const std::size_t capacity = w.str().capacity();
    w.begin_array().number_rows<2>(longest.size(), kObjectRow, [&](std::size_t i) {
      return std::array{longest[i], longest[i]};
    });
    w.number_array(longest).string_array(texts).string_map(map).value(texts[0]).end_array();
    EXPECT_LE(w.str().size(), bound);
    EXPECT_EQ(w.str().capacity(), capacity);
  }
  JsonWriter::set_side_by_side_for_tests(std::nullopt);
}

}  // namespace
}  // namespace korvane
