/*
 * Checks the scanner that finds where a JSON value ends and splits an object's text into its
 * members. The tests pass a text and a nesting limit, and in some cases a minimum length from
 * which byte arrays are decoded during the scan. They then compare end offsets, member texts,
 * statuses and bytes. The checked scan also serves as the reference for the one that is told its
 * text is well-formed.
 */
#include "core/json_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

// The number is the offset just past the value, and nullopt means that no complete value starts at
// 0. Text after the value is not judged: "-12.5e+3," ends at 8, before the comma.
TEST(JsonScan, ValueEnds) {
  const std::pair<std::string, std::optional<std::size_t>> cases[] = {
      {"0", 1},
      {"-12.5e+3,", 8},
      {"true ", 4},
      {"null]", 4},
      {R"("a\"b\u00e9")", 12},
      {R"({"a":[1,{"b":null}],"c":{}} x)", 27},
      {"[ ]", 3},
      {"{ }", 3},
      {"01", 1},  // the value is the 0; what follows is the caller's
      {"-", std::nullopt},
      {"1.", std::nullopt},
      {"1e", std::nullopt},
      {"tru", std::nullopt},
      {"[1,]", std::nullopt},
      {"[1 2]", std::nullopt},
      {R"({"a" 1})", std::nullopt},
      {R"({"a":1,})", std::nullopt},
      {R"({1:2})", std::nullopt},
      {"\"a", std::nullopt},
      {"\"\x01\"", std::nullopt},
      {R"("\x")", std::nullopt},
      {R"("\u12G4")", std::nullopt},
      {"[[[1]]]", 7},
      {"[[[[1]]]]", std::nullopt},  // deeper than 3
      {"", std::nullopt},
  };
  // Starts at offset 0 and allows 3 levels, so [[[1]]] passes with 7 and one more bracket pair
  // fails.
  for (const auto& [text, end] : cases) EXPECT_EQ(scan_json_value(text, 0, 3), end) << text;
}

TEST(JsonScan, ObjectMembersAndStatus) {
  using S = JsonObjectScan::Status;
  // Keys and values are slices of the text as written: the escape in the second key stays
  // unresolved, and the spaces around a value are left out while those inside it are kept.
  const auto scan = scan_json_object(R"( {"id": 1 ,"c\"md":"x", "args":{"k":[1, 2]}} )", 8);
  EXPECT_EQ(scan.status, S::object);
  ASSERT_EQ(scan.members.size(), 3u);
  EXPECT_EQ(scan.members[1].key, R"(c\"md)");
  EXPECT_EQ(scan.members[2].value, R"({"k":[1, 2]})");
  // The object itself is one of the 8 levels, so seven arrays inside it pass and eight are too
  // deep. In the last row the nesting comes before the stray comma, and too_deep is the status
  // that stands.
  const std::pair<const char*, S> statuses[] = {
      {"{}", S::object},
      {"[]", S::not_object},
      {"", S::not_object},
      {"x{}", S::not_object},
      {R"({"a":1} {})", S::trailing},
      {R"({"a":1,"b":})", S::malformed},
      {R"({"a":1)", S::malformed},
      {R"({"a":[[[[[[[1]]]]]]]})", S::object},
      {R"({"a":[[[[[[[[1]]]]]]]]})", S::too_deep},
      {R"({"a":[[[[[[[[1]]]]]]],]})", S::too_deep},
  };
  for (const auto& [text, status] : statuses) EXPECT_EQ(scan_json_object(text, 8).status, status) << text;
  // The members before a fault are kept.
  EXPECT_EQ(scan_json_object(R"({"id":7,"cmd":x})", 8).members.size(), 1u);
}

// Long arrays of byte values are decoded as the object is scanned; others are only scanned.
TEST(JsonScan, ByteArraysDecodedOnTheWay) {
  const std::string bytes = "[1,2, 3 ,255]";
  const std::string text = R"({"short":[7],"b":)" + bytes + R"(,"n":[1,2,-3,4,5,6],"s":"[1,2,3,4,5,6,7]"})";
  // The minimum is exactly the length of the array in `b`, 13 characters, so that one is just long
  // enough. "[7]" is too short, `n` is long enough but holds -3, and `s` is a string that merely
  // looks like an array.
  const auto scan = scan_json_object(text, 8, bytes.size());
  ASSERT_EQ(scan.status, JsonObjectScan::Status::object);
  ASSERT_EQ(scan.members.size(), 4u);
  EXPECT_EQ(scan.members[1].value, bytes);
  EXPECT_EQ(scan.members[1].bytes, (std::vector<std::uint8_t>{1, 2, 3, 255}));
  for (std::size_t i : {0u, 2u, 3u}) EXPECT_FALSE(scan.members[i].bytes) << scan.members[i].key;
  EXPECT_EQ(scan.members[2].value, "[1,2,-3,4,5,6]");
  // Without the third argument the same member is scanned but not decoded.
  EXPECT_FALSE(scan_json_object(text, 8).members[1].bytes);
}

// A text known to be well-formed scans as the checked scan finds it: the same members, values,
// decoded byte arrays and status, the nesting limit included.
TEST(JsonScan, WellFormedTextsScanAsTheCheckedScan) {
  const char* const texts[] = {
      R"({"a":[1,2.5,-3e2,4E+1,0,-0.0],"b":"x"})",
      R"({"a":[1,"s",2,null,3,true,false,[4,5],{"k":[6,7]},8],"z":0})",
      R"({"a":[ 1 , 2 ,3 ],"b":[1,-2] , "c":[] })",
      R"({"a":[1,[2,[3,[4]]]]})",
      R"({"a":[[1,2],[3,4]],"b":[1e5,2],"c":{"d":[5,6]}})",
      R"({"a":[1,"2,3",4,"-5"],"b":["x",1,2]})",
      R"({"n":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20],"m":[0.5,-0.25,1E-7]})",
      R"({"b":[1,2,3,255,0,17],"n":[1,2,-3,4,5,6,7]})",
      R"({"a":[1,-2,{"x":[3]},4.5e-1,[],[-6]]})",
      R"({"a":[1,2]} {})",
  };
  for (const char* text : texts) {
    for (const std::size_t depth : {2u, 3u, 8u}) {
      // 6 characters is low enough for the byte arrays here to be decoded, while SIZE_MAX is a
      // length no array reaches, so it turns decoding off.
      for (const std::size_t from : {std::size_t{6}, SIZE_MAX}) {
        const auto checked = scan_json_object(text, depth, from);
        const auto passed = scan_json_object(text, depth, from, /*well_formed=*/true);
        EXPECT_EQ(passed.status, checked.status) << text << " " << depth;
        // ASSERT, because the loop below indexes both member lists with one index.
        ASSERT_EQ(passed.members.size(), checked.members.size()) << text << " " << depth;
        for (std::size_t i = 0; i < checked.members.size(); ++i) {
          EXPECT_EQ(passed.members[i].key, checked.members[i].key) << text;
          EXPECT_EQ(passed.members[i].value, checked.members[i].value) << text;
          EXPECT_EQ(passed.members[i].bytes, checked.members[i].bytes) << text;
        }
        const auto end = scan_json_value(text, 0, depth);
        EXPECT_EQ(scan_json_value(text, 0, depth, nullptr, /*well_formed=*/true), end) << text;
      }
    }
  }
}

// A decoded empty array is a value, unlike nullopt, so "[ ]" has to compare equal to an empty
// vector. One bad element or separator refuses the whole array, and 1.0 and 1e2 are refused
// although their values would fit a byte.
TEST(JsonScan, ByteArrays) {
  using Bytes = std::vector<std::uint8_t>;
  EXPECT_EQ(decode_json_byte_array("[0, 1,255 ,\n7]"), (Bytes{0, 1, 255, 7}));
  EXPECT_EQ(decode_json_byte_array("[ ]"), Bytes{});
  for (const char* bad :
       {"[256]", "[-1]", "[01]", "[1.0]", "[1e2]", "[1,]", "[,1]", "[1 2]", "[\"1\"]", "[[1]]", "[1", "[1000]", "{}"})
    EXPECT_FALSE(decode_json_byte_array(bad)) << bad;
}

}  // namespace
}  // namespace korvane
