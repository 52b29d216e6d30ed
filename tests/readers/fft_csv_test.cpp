#include "readers/fft_csv.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/memory_budget.h"
#include "core/text_file.h"
#include "fixtures/invoke.h"
#include "fixtures/json_equal.h"
#include "fixtures/temp_dir.h"

namespace korvane::readers {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

struct LineCase {
  const char* text;
  std::vector<FftCsvPoint> points;
};

TEST(FftCsv, KeepsLinesOfTwoNumbersAndPassesOverTheRest) {
  const LineCase cases[] = {
      {"Frequency;Amplitude\n10;0.5\n", {{10, 0.5}}},
      {"10,0.5", {{10, 0.5}}},
      {"10;0,5\n", {}},               // ";" wins; "0,5" is no number
      {"10\t0.5\n", {}},              // one field
      {"10, 0.5, 7\n", {{10, 0.5}}},  // fields trimmed, the third ignored
      {"10;\n", {}},                  // empty second field
      {"nan,1\ninf;-INFINITY\n",
       {{kNaN, 1}, {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}}},
      {"", {}},
      {"title\nunits\n", {}},
      {"1,2\r\n3,4\r\n", {{1, 2}, {3, 4}}},
      {"\xEF\xBB\xBF"
       "1,2\n3,4\n",
       {{3, 4}}},                                      // a byte-order mark is not white space
      {"\xE2\x80\x83 5 , .5e1 \xC2\xA0\n", {{5, 5}}},  // Unicode white space trimmed
      {"\n\n  \t\n7,8", {{7, 8}}},
      {"2,1\n1,2\n1,3\n", {{2, 1}, {1, 2}, {1, 3}}},  // file order, repeats kept
      {"1,2,\n,1,2\n", {{1, 2}}},
      {"1e400,1e-400\n", {{std::numeric_limits<double>::infinity(), 0}}},
  };
  testing::TempDir dir;
  for (const LineCase& c : cases) {
    const auto r = read_fft_csv(dir.write("s.csv", c.text));
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
    ASSERT_EQ(r->data.size(), c.points.size()) << c.text;
    for (size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_TRUE(same(r->data[i].frequency, c.points[i].frequency)) << c.text;
      EXPECT_TRUE(same(r->data[i].amplitude, c.points[i].amplitude)) << c.text;
    }
  }
}

// A line reads the same where it stands in the middle of the reader's buffer (the common line
// is read there where it stands), and where the buffer's end cuts it at any place.
TEST(FftCsv, EveryLineReadsTheSameWhereverItStandsInTheBuffer) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    std::string line;
    std::optional<FftCsvPoint> point;
  } rows[] = {
      {"10;0.5", FftCsvPoint{10, 0.5}},
      {"10,0.5", FftCsvPoint{10, 0.5}},
      {"10,0.5;7", std::nullopt},  // ";" wins: "10,0.5" is no number
      {"10,0.5,7", FftCsvPoint{10, 0.5}},
      {"10;0.5;x", FftCsvPoint{10, 0.5}},
      {"-1.5e3;+2E-2", FftCsvPoint{-1500, 0.02}},
      {".5;5.", FftCsvPoint{0.5, 5}},
      {"10; 0.5", FftCsvPoint{10, 0.5}},
      {"10 ;0.5", FftCsvPoint{10, 0.5}},
      {" 10;0.5", FftCsvPoint{10, 0.5}},
      {"10;0.5 ", FftCsvPoint{10, 0.5}},
      {"10;0.5\r", FftCsvPoint{10, 0.5}},  // a second carriage return is white space
      {"\xC2\xA0"
       "10;0.5",
       FftCsvPoint{10, 0.5}},
      {"10;0.5\x01", std::nullopt},
      {"10;0,5", std::nullopt},
      {"10;", std::nullopt},
      {";0.5", std::nullopt},
      {"10", std::nullopt},
      {"1e;2", std::nullopt},
      {"1;2e", std::nullopt},
      {"1e400;1e-400", FftCsvPoint{kInf, 0}},
      {"-0;-1e-400", FftCsvPoint{-0.0, -0.0}},
      {"inf;2", FftCsvPoint{kInf, 2}},
      {"0.1000000000000000055511151231257827;4.9e-324", FftCsvPoint{0.1, 4.9e-324}},
      {"123456789012345678901234567890;0.30000000000000004", FftCsvPoint{1.2345678901234568e29, 0.30000000000000004}},
      {"0.00000000000000000000000000000000000000001234567890123456789;1", FftCsvPoint{1.234567890123456789e-41, 1}},
  };
  testing::TempDir dir;
  for (const auto& row : rows) {
    for (const std::string end : {"\n", "\r\n"}) {
      const std::string line = row.line + end;
      // Where the buffer of 8192 bytes ends: `cut` bytes into the line (0: just before it), or
      // far after it (`cut` past the line); a line of spaces before it puts it there.
      const std::size_t n = line.size();
      for (const std::size_t cut : std::set<std::size_t>{0, 1, 2, n / 2, n - 2, n - 1, n, n + 1}) {
        const std::string pad = cut > line.size() ? "1,1\n" : "1,1\n" + std::string(8192 - 4 - cut - 1, ' ') + "\n";
        const auto r = read_fft_csv(dir.write("s.csv", pad + line + "2,2\n"));
        ASSERT_TRUE(r.ok()) << row.line << ": " << r.error();
        std::vector<FftCsvPoint> want{{1, 1}};
        if (row.point) want.push_back(*row.point);
        want.push_back({2, 2});
        ASSERT_EQ(r->data.size(), want.size()) << row.line << " cut " << cut;
        for (std::size_t i = 0; i < want.size(); ++i) {
          const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
          EXPECT_EQ(bits(r->data[i].frequency), bits(want[i].frequency)) << row.line << " cut " << cut;
          EXPECT_EQ(bits(r->data[i].amplitude), bits(want[i].amplitude)) << row.line << " cut " << cut;
        }
      }
    }
  }
}

TEST(FftCsv, FailsOnlyWhenTheFileCannotBeOpenedOrRead) {
  testing::TempDir dir;
  struct Case {
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {dir.write("cp1251.csv", "\xD7\xE5\xF1\xF2\xEE\xF2\xE0;A\n1;2\n"),
       "Грешка при четене на ред: stream did not contain valid UTF-8"},
      {dir.write("late.csv", "1,2\n3,4\n5,\xFF\n"), "Грешка при четене на ред: stream did not contain valid UTF-8"},
      // Bytes that are no UTF-8 after a number of a common line fail it as well.
      {dir.write("after.csv", "1,2\n3,4\n5,6\xFF\n7,8\n"),
       "Грешка при четене на ред: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    const auto r = read_fft_csv(c.path);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error(), c.message);
  }
}

// A line longer than any spectrum file has, or a NUL byte (a hole reads as NUL bytes), ends the
// read where it stands: the reader never holds more than one such line.
TEST(FftCsv, ALongLineOrBinaryBytesFailTheRead) {
  testing::TempDir dir;
  const std::string longest(kMaxTextLineBytes, ' ');
  const std::string zeros = dir.sparse("zeros.csv", std::uint64_t{8} << 30);
  ASSERT_FALSE(zeros.empty());
  struct Case {
    std::string path;
    std::string message;  // empty: reads
  };
  const Case cases[] = {
      {dir.write("longest.csv", longest + "\n1,2\n"), ""},
      {dir.write("long.csv", "1,2\n" + longest + "7\n3,4\n"), "Грешка при четене на ред: " + long_line_error()},
      {dir.write("nul.csv", std::string("1,2\n3\0,4\n", 10)),
       "Грешка при четене на ред: " + std::string(kNotTextError)},
      {zeros, "Грешка при четене на ред: " + std::string(kNotTextError)},
  };
  ScopedMemoryBudget budget(4u << 20);
  for (const Case& c : cases) {
    const auto r = read_fft_csv(c.path);
    EXPECT_EQ(r.ok() ? "" : r.error(), c.message) << c.path;
  }
}

TEST(FftCsv, ReadsLinesLongerThanTheBuffer) {
  testing::TempDir dir;
  std::string text = "1," + std::string(20000, '0') + "5\n";
  text += std::string(9000, ' ') + "2,3\n";
  const auto r = read_fft_csv(dir.write("long.csv", text));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->data.size(), 2u);
  EXPECT_EQ(r->data[0].amplitude, 5);
  EXPECT_EQ(r->data[1].frequency, 2);
}

TEST(FftCsv, CommandRepliesWithThePointsAndNonFiniteAsNull) {
  testing::TempDir dir;
  const std::string path = dir.write("s.txt", "f;a\n10;0.25\nnan;1\n");
  testing::Invoker invoker;
  const auto reply = invoker.invoke("read_fft_csv", R"({"filePath":")" + path + R"("})");
  ASSERT_TRUE(reply.ok) << reply.text;
  EXPECT_TRUE(testing::json_equal(R"({"data":[{"frequency":10,"amplitude":0.25},{"frequency":null,"amplitude":1}]})",
                                  reply.text));
  EXPECT_EQ(invoker.invoke("read_fft_csv", R"({"filePath":")" + dir.write("e.csv", "") + R"("})"),
            testing::ok(R"({"data":[]})"));
  EXPECT_EQ(invoker.invoke("read_fft_csv", "{}"),
            testing::err("invalid args `filePath` for command `read_fft_csv`: command read_fft_csv missing required "
                         "key filePath"));
}

}  // namespace
}  // namespace korvane::readers
