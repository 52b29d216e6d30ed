/*
 * These tests cover the reader of RUCD CSV tables, in which an rpm column is followed by ten
 * columns for each of one to three channels. Files are written to a temporary folder and given to
 * parse_rucd_csv, whose columns or exact Bulgarian message are compared, and is_rucd_csv is held
 * to the same verdict. Text before the first numeric row is skipped, and after it a bad row is an
 * error. Failures have a rank: an unreadable file goes before a broken row, and a broken row
 * before an unsuitable table width.
 */
#include "readers/rucd_csv.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/memory_budget.h"
#include "core/text_file.h"
#include "fixtures/rucd_csv_writer.h"
#include "fixtures/temp_dir.h"

namespace korvane::readers {
namespace {

using testing::rucd_value;

// Field i holds i + 1, so a value names its own column, counted from 1: row_of(11) ends in 11. A
// misplaced column shows at once in the result.
std::string row_of(size_t fields, char delimiter = ';') {
  std::string s;
  for (size_t i = 0; i < fields; ++i) {
    if (i) s += delimiter;
    s += std::to_string(i + 1);
  }
  return s;
}

TEST(RucdCsv, PlacesEveryColumnOfEveryChannel) {
  testing::TempDir dir;
  for (size_t channels : {1, 2, 3}) {
    for (const char* line_end : {"\n", "\r\n"}) {
      // The two-channel table is written with commas and the others with semicolons, so both
      // delimiters are covered along with both line ends.
      const std::string text = testing::rucd_csv_text({channels, 4, channels == 2 ? ',' : ';', true, line_end});
      const auto r = parse_rucd_csv(dir.write("t.csv", text));
      ASSERT_TRUE(r.ok()) << r.error();
      ASSERT_EQ(r->channels.size(), channels);
      ASSERT_EQ(r->rpm.size(), 4u);
      for (size_t row = 0; row < 4; ++row) {
        EXPECT_EQ(r->rpm[row], rucd_value(row, 0));
        for (size_t i = 0; i < channels; ++i) {
          const RucdChannel& ch = r->channels[i];
          EXPECT_EQ(ch.id, "ch" + std::to_string(i + 1));
          EXPECT_EQ(ch.name, "Channel " + std::to_string(i + 1));
          // Column 0 is rpm and each channel takes the next ten: overall amplitude and phase, then
          // the same pair for orders 1 to 4. For the second channel base is 11, so its order 3 (k
          // = 2) has its amplitude in column 11 + 2 × 3 = 17 and its phase in 18.
          const size_t base = 1 + 10 * i;
          EXPECT_EQ(ch.overall.amplitude[row], rucd_value(row, base));
          EXPECT_EQ(ch.overall.phase[row], rucd_value(row, base + 1));
          ASSERT_EQ(ch.orders.size(), 4u);
          for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(ch.orders[k].order, k + 1);
            EXPECT_EQ(ch.orders[k].amplitude[row], rucd_value(row, base + 2 * (k + 1)));
            EXPECT_EQ(ch.orders[k].phase[row], rucd_value(row, base + 2 * (k + 1) + 1));
          }
        }
      }
    }
  }
}

TEST(RucdCsv, AnswersTheTableRulesWithTheirMessages) {
  const std::string r11 = row_of(11);
  std::string short_rows;
  for (int i = 0; i < 300; ++i) short_rows += r11 + "\n";
  struct Case {
    std::string text;
    const char* result;  // a message, or "" for a table of `rows` rows
    size_t rows = 0;
  };
  // Blank lines are skipped but still counted in the reported row number. A line with a
  // non-numeric field is a title while no data has been seen and an error afterwards, so the same
  // trailing delimiter is harmless on the first line and fatal later. A lone 2024 is already a
  // numeric row and fixes the width at 1. The widths are 1 + 10 × channels, so 41 is well formed
  // but means four channels.
  const Case cases[] = {
      {"Title\nRPM;A;P\n\n" + r11 + "\n\n" + r11 + "\n", "", 2},
      {r11, "", 1},
      {"1000000.25" + r11.substr(1) + "\n" + short_rows, "", 301},  // rows shorter than the first
      {" \t \n" + r11 + "\n   \n", "", 1},
      {r11 + "\n" + r11 + "\nend of table\n", "RUCD CSV: нечислова стойност на ред 3 след началото на данните."},
      {r11 + "\n\n" + row_of(10) + ";\n", "RUCD CSV: нечислова стойност на ред 3 след началото на данните."},
      {row_of(10) + ";\n" + r11 + "\n", "", 1},                           // a final delimiter: non-numeric, skipped
      {"1500;2,5;" + row_of(9) + "\n", "RUCD CSV: няма числови данни."},  // "2,5" is no number
      {r11 + "\n" + "1;2;3;4;5;6;nan;8;9;10;11\n", "RUCD CSV: нечислова стойност на ред 2 след началото на данните."},
      {r11 + "\n" + "1;2;3;4;5;6;inf;8;9;10;11\n", "RUCD CSV: нечислова стойност на ред 2 след началото на данните."},
      {"2024\n" + r11 + "\n", "RUCD CSV: ред 2 има 11 колони, очакват се 1."},
      {r11 + "\n\n" + row_of(21) + "\n", "RUCD CSV: ред 3 има 21 колони, очакват се 11."},
      {"", "RUCD CSV: няма числови данни."},
      {"title\n\n", "RUCD CSV: няма числови данни."},
      {row_of(12), "Файлът не изглежда като RUCD CSV: 12 колони. Очаква се 1 + 10 × брой_канали."},
      {row_of(1), "Файлът не изглежда като RUCD CSV: 1 колони. Очаква се 1 + 10 × брой_канали."},
      {row_of(41), "RUCD CSV: открити са 4 канала; спецификацията описва 1..3."},
      {"\xEF\xBB\xBF" + r11 + "\n" + r11 + "\n", "", 1},  // the byte-order mark makes line 1 text
      {row_of(12) + "\n" + row_of(12) + "\nfooter\n",
       "RUCD CSV: нечислова стойност на ред 3 след началото на данните."},
      {"title\n" + r11 + "\n\xC0\xC1\n", "Не може да се прочете RUCD CSV: stream did not contain valid UTF-8"},
      {r11 + "\nfooter\n\xFF", "Не може да се прочете RUCD CSV: stream did not contain valid UTF-8"},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    const auto r = parse_rucd_csv(dir.write("t.csv", c.text));
    // The quick check has to agree with the full parse on every row here, including tables that go
    // wrong only in their last line.
    EXPECT_EQ(is_rucd_csv(dir.file("t.csv")), r.ok()) << c.text;
    if (*c.result) {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error(), c.result) << c.text;
    } else {
      ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
      EXPECT_EQ(r->rpm.size(), c.rows) << c.text;
      // Every accepted table in the list is 11 columns wide, which makes one channel.
      EXPECT_EQ(r->channels.size(), 1u);
    }
  }
}

// A row reads the same where it stands in the middle of the reader's buffer (the common row is
// read there where it stands), and where the buffer's end (64 KiB) cuts it at any place.
TEST(RucdCsv, EveryRowReadsTheSameWhereverItStandsInTheBuffer) {
  const std::string r11 = row_of(11);
  const std::string tail = ";4;5;6;7;8;9;10;11";  // fields 4 to 11
  const std::string non_numeric = "RUCD CSV: нечислова стойност на ред 3 след началото на данните.";
  const struct {
    std::string line;
    std::string result;  // "" when the row is read; its first three fields are then 1, 2.5, -3
  } rows[] = {
      {"1;2.5;-3" + tail, ""},
      {"1,2.5,-3,4,5,6,7,8,9,10,11", ""},
      {"1;2.5;-3e0" + tail + " ", ""},
      {"1; 2.5;-3" + tail, ""},
      {" 1;+2.5;-3." + tail, ""},
      {"1;2.5;-3" + tail + ";", non_numeric},  // an empty last field
      {"1;2,5;-3" + tail, non_numeric},
      {"1,2.5,-3,4,5,6,7,8,9,10;11", non_numeric},  // ";" wins: the first field is "1,2.5,…"
      {"1,2.5,-3,4,5,6,7,8,9,10", "RUCD CSV: ред 3 има 10 колони, очакват се 11."},
      {"1;2.5;-3;4;5;6;7;8;9;10", "RUCD CSV: ред 3 има 10 колони, очакват се 11."},
      {"1;2.5;-3" + tail + ";12", "RUCD CSV: ред 3 има 12 колони, очакват се 11."},
      {"1;2.5;1e400" + tail, non_numeric},
      {"1;2.5;nan" + tail, non_numeric},
      {"1;2.5;-3e" + tail, non_numeric},
  };
  testing::TempDir dir;
  for (const auto& row : rows) {
    for (const std::string end : {"\n", "\r\n"}) {
      const std::string line = row.line + end;
      // `cut` bytes into the line (0: just before it), or far after it (`cut` past the line); a
      // blank line before it puts it there.
      const std::size_t n = line.size();
      // A cut of n - 1 separates the final newline from the rest, which for CRLF splits the pair.
      // A cut of n puts the boundary right after the line, and n + 1 is merely a marker for the
      // uncut case.
      for (const std::size_t cut : std::set<std::size_t>{0, 1, 2, n / 2, n - 2, n - 1, n, n + 1}) {
        // Places the line so that it begins at byte 65536 - cut. The first row with its newline
        // takes 24 bytes, so for cut 0 the blank line is 65511 spaces and a newline, and 24 +
        // 65512 = 65536. Changing the reader's buffer size means changing this number, or the cuts
        // no longer fall on the boundary.
        const std::size_t room = 65536 - (r11.size() + 1) - cut - 1;
        const std::string pad = cut > line.size() ? "\n" : std::string(room, ' ') + "\n";
        const auto r = parse_rucd_csv(dir.write("t.csv", r11 + "\n" + pad + line + r11 + "\n"));
        if (!row.result.empty()) {
          // A successful parse yields "" here, which differs from the expected message, so a row
          // wrongly accepted fails the test without touching a missing error.
          EXPECT_EQ(r.ok() ? "" : r.error(), row.result) << row.line << " cut " << cut;
          continue;
        }
        ASSERT_TRUE(r.ok()) << row.line << " cut " << cut << ": " << r.error();
        // The plain rows before and after must survive as well: they show that the reader resumes
        // at the right byte once the odd line is done. The last column is checked too, as a lost
        // tail would show there.
        EXPECT_EQ(r->rpm, (std::vector<double>{1, 1, 1})) << row.line << " cut " << cut;
        EXPECT_EQ(r->channels[0].overall.amplitude, (std::vector<double>{2, 2.5, 2})) << row.line << " cut " << cut;
        EXPECT_EQ(r->channels[0].overall.phase, (std::vector<double>{3, -3, 3})) << row.line << " cut " << cut;
        EXPECT_EQ(r->channels[0].orders[3].phase, (std::vector<double>{11, 11, 11})) << row.line << " cut " << cut;
      }
    }
  }
}

// A plain two-column spectrum is no table: its message is the width's, unless a later line
// breaks the table or the file cannot be read, which still decide, wherever they stand.
TEST(RucdCsv, APlainSpectrumIsRefusedByItsWidthOrWhatComesLater) {
  std::string spectrum = "Frequency;Amplitude\n";
  // Makes about 369 KB, more than five buffers of 64 KiB, so whatever follows the spectrum is
  // found long after the width is known to be wrong.
  for (int i = 0; i < 20000; ++i) spectrum += std::to_string(i) + ".005;0.010000\n";
  // The row number counts lines from the top of the file, title included: one title and 20000 rows
  // put the next line at 20002. The delimiter is chosen line by line, so 1,2 is a good row among
  // semicolons, while 1,2;3 splits at the semicolon and leaves a non-number. 299 nines still fit
  // in a double, 400 overflow and are refused. Strings with a NUL byte need an explicit length, or
  // they would end at it.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {spectrum, "Файлът не изглежда като RUCD CSV: 2 колони. Очаква се 1 + 10 × брой_канали."},
      {spectrum + "\r\n  \n1;2\r\n", "Файлът не изглежда като RUCD CSV: 2 колони. Очаква се 1 + 10 × брой_канали."},
      {spectrum + "footer\n", "RUCD CSV: нечислова стойност на ред 20002 след началото на данните."},
      {spectrum + "1;2;3\n", "RUCD CSV: ред 20002 има 3 колони, очакват се 2."},
      // Rows after the first one of the wrong width, in every form a number takes.
      {spectrum + "-.5;1e3\n 5. ; +7\n1,2\n" + std::string(299, '9') + ";1\n",
       "Файлът не изглежда като RUCD CSV: 2 колони. Очаква се 1 + 10 × брой_канали."},
      {spectrum + "1e400;2\n", "RUCD CSV: нечислова стойност на ред 20002 след началото на данните."},
      {spectrum + std::string(400, '9') + ";2\n",
       "RUCD CSV: нечислова стойност на ред 20002 след началото на данните."},
      {spectrum + "1;2;\n", "RUCD CSV: нечислова стойност на ред 20002 след началото на данните."},
      {spectrum + "1;2,5\n", "RUCD CSV: нечислова стойност на ред 20002 след началото на данните."},
      {spectrum + "1,2;3\n", "RUCD CSV: нечислова стойност на ред 20002 след началото на данните."},
      {spectrum + "1\n", "RUCD CSV: ред 20002 има 1 колони, очакват се 2."},
      {spectrum + "1;-2\r\n3;4;5\r\n", "RUCD CSV: ред 20003 има 3 колони, очакват се 2."},
      {spectrum + "footer\n1;2\n\xC3", "Не може да се прочете RUCD CSV: stream did not contain valid UTF-8"},
      {spectrum + "1;2;3\n" + spectrum + "\xFF\n",
       "Не може да се прочете RUCD CSV: stream did not contain valid UTF-8"},
      {spectrum + "1;2;3\n" + spectrum + std::string("1\0;2\n", 6),
       "Не може да се прочете RUCD CSV: " + std::string(kNotTextError)},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    const auto r = parse_rucd_csv(dir.write("t.csv", c.text));
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.error(), c.message);
    EXPECT_FALSE(is_rucd_csv(dir.file("t.csv")));
  }
}

// A field is its number whatever white space stands around it; anything else in it makes the
// field non-numeric.
TEST(RucdCsv, ReadsEveryFormOfANumberAndRefusesTheRest) {
  testing::TempDir dir;
  // The literal is split after the no-break space because a hex escape takes in every hex digit
  // that follows, and the 4 would become part of it. Unicode spaces count as white space here, as
  // the em space after the 4 shows.
  const std::string spaced =
      " 1;2 ;\t+3\t;\xC2\xA0"
      "4\xE2\x80\x83;5.;.5e1;-7e0;8E+0;0009;1e1;  11  ";
  const auto r = parse_rucd_csv(dir.write("t.csv", spaced + "\n" + spaced + "\r\n"));
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->rpm, (std::vector<double>{1, 1}));
  const RucdChannel& ch = r->channels.at(0);
  const std::vector<std::vector<double>> columns{ch.overall.amplitude,   ch.overall.phase,       ch.orders[0].amplitude,
                                                 ch.orders[0].phase,     ch.orders[1].amplitude, ch.orders[1].phase,
                                                 ch.orders[2].amplitude, ch.orders[2].phase,     ch.orders[3].amplitude,
                                                 ch.orders[3].phase};
  // The expected values stand in file order from the second column on: .5e1 is 5, 0009 is 9 and
  // 1e1 is 10.
  const double want[] = {2, 3, 4, 5, 5, -7, 8, 9, 10, 11};
  for (size_t c = 0; c < 10; ++c) EXPECT_EQ(columns[c], (std::vector<double>{want[c], want[c]})) << c;

  // The last entry, 1 with a semicolon, adds an empty field and makes the row 12 wide. The empty
  // field is reported, not the width.
  for (const char* field : {"1e", "1e+", "1.5x", "1 5", "--1", "+-1", ".", "1,5", "0x1", "1;"}) {
    const std::string bad = "1;2;3;4;5;6;" + std::string(field) + ";8;9;10;11\n";
    // A good row has to come first. Without it the bad line would be skipped like a title and the
    // message would be that there is no numeric data.
    const auto failed = parse_rucd_csv(dir.write("t.csv", row_of(11) + "\n" + bad));
    ASSERT_FALSE(failed.ok()) << field;
    EXPECT_EQ(failed.error(), "RUCD CSV: нечислова стойност на ред 2 след началото на данните.") << field;
  }
}

TEST(RucdCsv, CannotReadAMissingFileAFolderOrADevice) {
  testing::TempDir dir;
  // parse_rucd_csv's messages for these are in the table of unreadable paths.
  EXPECT_FALSE(is_rucd_csv(dir.file("none.csv")) || is_rucd_csv(dir.path().string()) || is_rucd_csv("/dev/zero"));
  // No text: a hole (NUL bytes) anywhere, a line longer than any table's; found where they
  // stand, also after a table error, which a read failure goes before.
  ScopedMemoryBudget budget(4u << 20);
  // The file is 8 GiB of zeros under a 4 MiB memory budget, so it has to be refused from its
  // beginning and not collected as one endless line.
  const std::string zeros = dir.sparse("zeros.csv", std::uint64_t{8} << 30);
  ASSERT_FALSE(zeros.empty());
  const std::string row = "1,2,3,4,5,6,7,8,9,10,11\n";
  // In the second file the footer is already a table error, yet the overlong line after it decides
  // the message, so reading goes on after the first bad row. The line is one byte over the limit.
  for (const auto& [path, message] : std::vector<std::pair<std::string, std::string>>{
           {zeros, kNotTextError},
           {dir.write("long.csv", row + "footer\n" + std::string(kMaxTextLineBytes + 1, '7') + "\n"),
            long_line_error()},
           {dir.write("nul.csv", row + std::string("1,2\0\n", 5)), kNotTextError},
       }) {
    const auto r = parse_rucd_csv(path);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Не може да се прочете RUCD CSV: " + message) << path;
  }
}

}  // namespace
}  // namespace korvane::readers
