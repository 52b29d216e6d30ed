#include "core/json_writer.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(JsonWriter, KeysInWrittenOrderCompact) {
  JsonWriter w;
  w.begin_object().field("z", 1).field("a", true).key("list").begin_array().value(1.5).null().end_array();
  w.key("nested").begin_object().end_object().end_object();
  EXPECT_EQ(w.str(), R"({"z":1,"a":true,"list":[1.5,null],"nested":{}})");
}

TEST(JsonWriter, NumbersShortestExactAndNonFiniteAsNull) {
  JsonWriter w;
  const std::vector<double> xs{0.1, 1e23, -0.0, std::nan(""), std::numeric_limits<double>::infinity(), 5.0};
  w.begin_array();
  w.value(std::numeric_limits<std::uint64_t>::max()).value(std::numeric_limits<std::int64_t>::min());
  w.number_array(xs).value(std::optional<double>()).value(std::optional<double>(2.5));
  w.end_array();
  EXPECT_EQ(w.str(), "[18446744073709551615,-9223372036854775808,[0.1,1e+23,-0,null,null,5],null,2.5]");
}

TEST(JsonWriter, StringEscapes) {
  JsonWriter w;
  static constexpr char kText[] = "q\"b\\s/\n\r\t\b\f\x01\x1f é \xff end";
  w.value(std::string_view(kText, sizeof kText - 1));
  EXPECT_EQ(w.str(), "\"q\\\"b\\\\s/\\n\\r\\t\\b\\f\\u0001\\u001f é \xEF\xBF\xBD end\"");
}

TEST(JsonWriter, RawSpliceAndMaps) {
  JsonWriter w;
  w.begin_array().raw(R"({"pre":[1,2]})").string_map({{"b", "2"}, {"A", "1"}}).end_array();
  EXPECT_EQ(w.str(), R"([{"pre":[1,2]},{"A":"1","b":"2"}])");
}

}  // namespace
}  // namespace korvane
