/*
 * Writes pairs of ATFX and DAT files into temporary folders, reads them with read_atfx_file and
 * checks the channels, warnings and errors that come out. Full fixtures cover the sample layouts
 * and the assembly of a measurement, while hand-built XML covers single decisions such as the kind
 * of a signal or the choice of the X column. Two outcomes are kept apart throughout: a signal or
 * submatrix that is not supported is skipped, mostly with a warning, while a DAT file that cannot
 * be read ends the whole read with an error. A file that yields no channel at all is an error too,
 * which is why several tests add a good signal beside the one they are about.
 */
#include "readers/ci/atfx_signals.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "fixtures/ci_fixtures.h"
#include "fixtures/temp_dir.h"
#include "readers/ci/atfx_read_state.h"
#include "readers/ci/ci_channel_names.h"

namespace korvane::readers::ci {
namespace {

using testing::AtfxXml;
using testing::CiFixture;
using testing::CiSignal;
using testing::CiSubmatrix;
using testing::DatBuilder;
using testing::DatComponent;
using testing::DatFloat;
using testing::DatLayout;

// ramp(3, -0.5) gives 0.25, -0.25, -0.75. The values are multiples of a quarter, which a 32-bit
// float holds exactly at these sizes, so storing them in either width loses nothing.
std::vector<double> ramp(std::size_t n, double scale) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = scale * static_cast<double>(i) + 0.25;
  return v;
}

// Sets the four members most tests need and leaves the rest at their defaults; a test that needs a
// quantity, parameters or no component changes them afterwards.
CiSignal signal(const std::string& name, const std::string& nvh, const std::string& unit, std::vector<double> values) {
  CiSignal s;
  s.name = name;
  s.nvh_type = nvh;
  s.unit = unit;
  s.values = std::move(values);
  return s;
}

// Joins id, name and type per channel, so one comparison covers which signals were kept, their
// order and their numbering.
std::vector<std::string> names(const CiMeasurement& m) {
  std::vector<std::string> out;
  for (const auto& c : m.channels) out.push_back(c.id + " " + c.name + " " + c.dataType);
  return out;
}

TEST(AtfxSignals, LayoutsAndWidthsDecodeTheSameSignals) {
  testing::TempDir dir;
  // The four combinations of layout and width must give the same samples, so the expected values
  // are the same in each pass. The fixture is written under the same name every time.
  for (const DatLayout layout : {DatLayout::Contiguous, DatLayout::Interleaved}) {
    for (const DatFloat width : {DatFloat::F4, DatFloat::F8}) {
      CiFixture f;
      f.layout = layout;
      f.width = width;
      // 50 samples are no multiple of 7, so blocks of 7 cannot divide a signal evenly.
      f.per_block = 7;
      CiSubmatrix waves;
      waves.signals = {signal("Block(Ch1)", "Equidistant", "g", ramp(50, 1)),
                       signal("Tacho RPM", "Equidistant", "rpm", ramp(50, 10)),
                       signal("Block(Ch2)", "Equidistant", "g", ramp(50, -0.5))};
      f.submatrices = {waves};
      const std::string path = testing::write_ci_fixture(dir.path(), "run", f);
      const auto r = read_atfx_file(path, "atfx");
      ASSERT_TRUE(r.ok()) << r.error();
      ASSERT_EQ(r->channels.size(), 3u);
      for (std::size_t i = 0; i < 3; ++i) {
        const auto& expected = waves.signals[i].values;
        const auto& y = r->channels[i].y;
        ASSERT_EQ(y.size(), expected.size());
        // Going through float allows for the rounding of the F4 width; for these ramps it changes
        // nothing, so the F8 passes meet the same numbers.
        for (std::size_t k = 0; k < y.size(); ++k)
          EXPECT_EQ(y[k], static_cast<double>(static_cast<float>(expected[k])));
      }
      EXPECT_EQ(r->channels[1].dataType, "rpm");
      EXPECT_EQ(r->metadata.at("datFile"), "run.dat");
    }
  }
}

TEST(AtfxSignals, MeasurementAssembly) {
  testing::TempDir dir;
  CiFixture f;
  CiSubmatrix spectra;
  spectra.id = "sm-aps";
  spectra.x_step = 0.5;
  spectra.x_unit = "Hz";
  // The values are squares and the unit is g^2, so the checks below can tell that the reader takes
  // the root of both: 4, 9, 16 become 2, 3, 4 and the unit becomes g. The blanks around the name
  // must go as well.
  CiSignal aps = signal(" APS(Ch1) ", "Autopower Spectrum", "g^2", {4, 9, 16});
  aps.quantity = "Acceleration^2";
  aps.parameters = {{"amplitude scaling", "RMS"}, {"window type", "Hanning"}, {"_CI_sample rate", " 2048 "}};
  spectra.signals = {aps, signal("H(Ch2,Ch1)", "Frequency Response", "", {1}), signal("Coh", "", "", {1})};
  CiSubmatrix waves;
  waves.id = "sm-time";
  waves.x_unit = "S";
  // BlockWin(Ch1) has a Block(Ch1) beside it and BlockWin(Ch2) has no such partner, which decides
  // below which of the two is kept.
  waves.signals = {signal("Block(Ch1)", "Equidistant", "g", {1, 2}), signal("BlockWin(Ch1)", "Equidistant", "g", {1}),
                   signal("BlockWin(Ch2)", "Equidistant", "g", {3}), signal("Empty", "Equidistant", "g", {})};
  f.submatrices = {spectra, waves};
  const std::string path = testing::write_ci_fixture(dir.path(), "run", f);
  const auto r = read_atfx_file(path, "rec");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->fileName, "run.atfx");
  EXPECT_EQ(r->format, "rec");
  // The skipped H and Coh use up no number, but BlockWin(Ch1) does: it is left out in favour of
  // Block(Ch1), without a warning, and its ci-3 stays unused. A maintainer who renumbers the
  // channels changes ids that follow from this rule.
  EXPECT_EQ(names(*r),
            (std::vector<std::string>{"ci-1 APS(Ch1) spectrum", "ci-2 Block(Ch1) time", "ci-4 BlockWin(Ch2) time"}));
  // An empty nvh_type is shown as "unknown type". A signal of a supported kind but without samples
  // gets its own wording.
  EXPECT_EQ(r->warnings,
            (std::vector<std::string>{
                "Signal 'H(Ch2,Ch1)' (Frequency Response) is outside the current reader scope and was skipped.",
                "Signal 'Coh' (unknown type) is outside the current reader scope and was skipped.",
                "Signal 'Empty' contains no samples."}));
  const CiMeasurementChannel& s = r->channels[0];
  EXPECT_EQ(s.y, (std::vector<double>{2, 3, 4}));
  EXPECT_EQ(s.xUnit, "Hz");
  EXPECT_EQ(s.yUnit, "g");
  // Comes from the parameter "_CI_sample rate", whose text " 2048 " is trimmed before it is
  // parsed.
  EXPECT_EQ(s.sampleRate, 2048);
  EXPECT_EQ(s.storedRms, std::sqrt((4 + 9) / 1.5));  // 3 points: 2 analysis lines
  // The stored quantity is "Acceleration^2"; like the unit it loses its square.
  EXPECT_EQ(s.metadata.at("comparisonQuantity"), "Acceleration");
  EXPECT_EQ(r->channels[1].xUnit, "s");
  // The waveforms were given no sample rate parameter, so the key must be absent rather than
  // empty.
  EXPECT_EQ(r->channels[1].metadata.count("ciSamplingRate"), 0u);
  EXPECT_EQ(r->metadata.at("supportedSignals"), "3");
  EXPECT_EQ(r->metadata.at("datFile"), "run.dat");
  EXPECT_EQ(r->metadata.at("measurementTime"), "31.01.2024 12:30:45");
  EXPECT_EQ(r->metadata.at("recordingName"), "Run 1");
}

// An ATFX document with one X column and the given Y columns, each reading one DAT value.
struct Doc {
  AtfxXml x;
  std::vector<std::string> columns = {"x"};
  // One 4-byte float at offset 0 of the file listed as dat1. All Y columns share it, since the
  // tests that use this type look at names and kinds, not at samples.
  DatComponent value{"dat1", "ieeefloat4", 1, 0};

  // The key dat1 must match the one in the component above. The X column starts at 0 with a step
  // of 0.5.
  Doc() {
    x.files({{"dat1", "values.dat"}}).unit("us", "S").measurement_quantity("mqx", "X", "us", "", "");
    x.x_column("x", "mqx", 0, 0.5);
  }
  // The ids of the unit, parameter set and quantity are built from id, as in "uy", "py" and "mqy"
  // for "y", so each call needs an id of its own. The column is also added to the submatrix list,
  // in the order of the calls.
  void column(const std::string& id, const std::string& name, const std::string& nvh, const std::string& unit = "",
              const std::string& data_type = "DT_FLOAT", const std::string& submatrix = "") {
    x.unit("u" + id, unit).parameter("p" + id, "nvh_type", nvh);
    x.measurement_quantity("mq" + id, name, "u" + id, "", "p" + id, data_type);
    x.y_column(id, "mq" + id, submatrix, value);
    columns.push_back(id);
  }
  // Adds the submatrix with the columns gathered so far, so it comes after the last call of column
  // and is called once.
  Result<CiMeasurement> read(const testing::TempDir& dir) {
    x.submatrix("sm", columns);
    // The four bytes are the little-endian float 1.0; the length is given because the literal
    // begins with NULs.
    dir.write("values.dat", std::string("\0\0\x80\x3F", 4));
    return read_atfx_file(dir.write("doc.atfx", x.text()), "atfx");
  }
};

TEST(AtfxSignals, SignalKinds) {
  struct Case {
    const char* name;
    const char* nvh;
    const char* unit;
    const char* data_type;
    // The same field carries both outcomes: "spectrum", "time" and "rpm" mean that a channel is
    // made, and other text is what the warning shows in brackets.
    const char* kind;  // or the nvh text of the outside-scope warning
  };
  // Several rows pit one sign against another. A name starting with CPS or coh is refused although
  // its type is Equidistant, and complex data rules out a waveform but not an autopower spectrum.
  // A tacho is known by its name in one row and by the unit RPM in another, and the comparison
  // ignores case.
  const Case cases[] = {
      {"X", "Autopower Spectrum", "g", "DT_COMPLEX", "spectrum"},
      {"aps(ch1)", "", "g", "DT_FLOAT", "spectrum"},
      {"Cross", "CrossPower Spectrum", "", "DT_FLOAT", "CrossPower Spectrum"},
      {"CPS(Ch1,Ch2)", "Equidistant", "", "DT_FLOAT", "Equidistant"},
      {"coh(x)", "Equidistant", "", "DT_FLOAT", "Equidistant"},
      {"Block(Ch1)", "Equidistant", "g", "DT_COMPLEX", "Equidistant"},
      {"Tacho RPM", "Equidistant Time", "", "DT_FLOAT", "rpm"},
      {"Speed", "equidistant", "RPM", "DT_FLOAT", "rpm"},
      {"Block(Ch1)", "Equidistant", "g", "DT_FLOAT", "time"},
      {"Other", "Coherence", "", "DT_FLOAT", "Coherence"},
      {"Other", "", "", "DT_FLOAT", "unknown type"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    Doc d;
    d.column("y", c.name, c.nvh, c.unit, c.data_type);
    d.column("t", "Block(Ch9)", "Equidistant");  // keeps the file from failing as a whole
    const auto r = d.read(dir);
    ASSERT_TRUE(r.ok()) << r.error();
    const std::string kind = c.kind;
    if (kind == "spectrum" || kind == "time" || kind == "rpm") {
      // Two channels: the one under test and the helper, which was added second and so comes
      // second.
      ASSERT_EQ(r->channels.size(), 2u) << c.name;
      EXPECT_EQ(r->channels[0].dataType, kind) << c.name;
      EXPECT_TRUE(r->warnings.empty());
    } else {
      EXPECT_EQ(r->channels.size(), 1u) << c.name;
      EXPECT_EQ(r->warnings, std::vector<std::string>{"Signal '" + std::string(c.name) + "' (" + kind +
                                                      ") is outside the current reader scope and was skipped."});
    }
  }
}

TEST(AtfxSignals, XAxisAndColumnSelection) {
  struct Case {
    std::string x_columns;  // X-column elements of the submatrix
    // May name a column that does not exist; the second case does so and still expects no warning.
    std::vector<std::string> listed;
    std::string warning;  // empty: reads, with x step 0.5 and the given unit
    // An empty text means that the X column names no quantity and so has no unit; the reader is
    // then expected to fall back to "s".
    std::string x_unit = "s";
  };
  const std::string mq = "<MeaQuantity>mqx</MeaQuantity>";
  const auto col = [](const std::string& id, const std::string& inner) {
    return "<NVHLocalColumn><Id>" + id + "</Id>" + inner + "</NVHLocalColumn>";
  };
  const std::string gp = "<GenerationParameters>0 0.5</GenerationParameters>";
  // The representation "explicit" is accepted when the column has two generation parameters and no
  // stored values, as in the second case; with a DAT component, or with a single parameter, it is
  // refused. For implicit_linear the second parameter is the increment, which must be finite and
  // above 0. When it is missing, 0 is reported.
  const Case cases[] = {
      {col("a",
           "<Independent>1</Independent><SequenceRepresentation>IMPLICIT_LINEAR</SequenceRepresentation>" + gp + mq),
       {"a", "y"},
       ""},
      {col("a", "<axistype>xAXIS</axistype><SequenceRepresentation>explicit</SequenceRepresentation>" + gp),
       {"missing", "a", "y"},
       "",
       ""},
      {col("a", "<axistype>Yaxis</axistype>"),
       {"a", "y"},
       "ATFX submatrix sm has no supported X axis and was skipped."},
      {col("a", "<Independent>1</Independent><SequenceRepresentation>explicit</SequenceRepresentation>" + gp +
                    "<Values><component><identifier>dat1</identifier><length>1</length><inioffset>0</inioffset>"
                    "</component></Values>"),
       {"a", "y"},
       "ATFX submatrix sm uses unsupported X representation 'explicit'."},
      {col("a",
           "<Independent>1</Independent><SequenceRepresentation>explicit</SequenceRepresentation>"
           "<GenerationParameters>0</GenerationParameters>"),
       {"a", "y"},
       "ATFX submatrix sm uses unsupported X representation 'explicit'."},
      {col("a", "<Independent>1</Independent>"), {"a", "y"}, "ATFX submatrix sm uses unsupported X representation ''."},
      {col("a",
           "<Independent>1</Independent><SequenceRepresentation>implicit_linear</SequenceRepresentation>"
           "<GenerationParameters>0</GenerationParameters>"),
       {"a", "y"},
       "ATFX submatrix sm has invalid X increment 0."},
      {col("a",
           "<Independent>1</Independent><SequenceRepresentation>implicit_linear</SequenceRepresentation>"
           "<GenerationParameters>0 -0.5</GenerationParameters>"),
       {"a", "y"},
       "ATFX submatrix sm has invalid X increment -0.5."},
      {col("a",
           "<Independent>1</Independent><SequenceRepresentation>implicit_linear</SequenceRepresentation>"
           "<GenerationParameters>0 nan</GenerationParameters>"),
       {"a", "y"},
       "ATFX submatrix sm has invalid X increment NaN."},
      {col("a",
           "<Independent>1</Independent><SequenceRepresentation>implicit_linear</SequenceRepresentation>"
           "<GenerationParameters>0 -inf</GenerationParameters>"),
       {"a", "y"},
       "ATFX submatrix sm has invalid X increment -inf."},
      // The first of an Independent and an axistype column is the X column; the other is no Y column.
      {col("a", "<Independent>1</Independent><SequenceRepresentation>implicit_linear</SequenceRepresentation>" + gp +
                    "<MeaQuantity>mqh</MeaQuantity>") +
           col("b", "<axistype>XAxis</axistype>" + mq),
       {"a", "b", "y"},
       "",
       "Hz"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    // No files element is written, so the component key "v" is listed nowhere and the DAT file is
    // looked for under the document's own name, doc.dat.
    AtfxXml x;
    x.unit("us", "S")
        .unit("uh", "Hz")
        .measurement_quantity("mqx", "X", "us", "", "")
        .measurement_quantity("mqh", "F", "uh", "", "")
        .parameter("p", "nvh_type", "Equidistant")
        .measurement_quantity("mqy", "Block(Ch1)", "", "", "p")
        .raw(c.x_columns)
        .y_column("y", "mqy", "", DatComponent{"v", "ieeefloat4", 1, 0})
        .y_column("other", "mqy", "elsewhere", DatComponent{"v", "ieeefloat4", 1, 0});
    std::vector<std::string> listed = c.listed;
    listed.push_back("other");  // belongs to another submatrix: passed over silently
    // The empty submatrix "none" must not add a warning, since the lists below are compared in
    // full.
    x.submatrix("sm", listed).submatrix("none", {});
    dir.write("doc.dat", std::string("\0\0\x80\x3F", 4));
    const auto r = read_atfx_file(dir.write("doc.atfx", x.text()), "atfx");
    if (c.warning.empty()) {
      ASSERT_TRUE(r.ok()) << c.x_columns << ": " << r.error();
      ASSERT_EQ(r->channels.size(), 1u);
      EXPECT_EQ(r->channels[0].metadata.at("dX"), "0.5");
      // The unit "S" of mqx comes back in lower case, while "Hz" keeps its form.
      EXPECT_EQ(r->channels[0].xUnit, c.x_unit.empty() ? "s" : c.x_unit);
      EXPECT_TRUE(r->warnings.empty()) << r->warnings.front();
    } else {
      // With its one usable submatrix skipped the file gives no channel, and the error that
      // follows does not carry the warning.
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), "No supported time waveform, RPM, or APS signals were found in the ATFX file.");
      // The warning itself, through a second submatrix that gives a channel.
      x.raw(col("x2", "<Independent>1</Independent><SequenceRepresentation>implicit_linear</SequenceRepresentation>" +
                          gp + mq))
          .submatrix("ok", {"x2", "y"});
      // The document is written again over the first one with everything added so far. Column y
      // can serve both submatrices because it names none of its own, unlike "other".
      const auto r2 = read_atfx_file(dir.write("doc.atfx", x.text()), "atfx");
      ASSERT_TRUE(r2.ok()) << r2.error();
      EXPECT_EQ(r2->warnings, std::vector<std::string>{c.warning});
    }
  }
}

// A column listed again makes its signal again; what one file would make is counted before any
// DAT file is read (here there is none, so a read that starts fails on it) and refused past the
// limits: the signals and the points of their replies, a time waveform counting those it shows.
TEST(AtfxSignals, RepeatedColumnsMakeTheirSignalAgainWithinTheLimits) {
  testing::TempDir dir;
  {
    Doc d;
    d.column("y", "APS(Ch1)", "Autopower Spectrum");
    // With the y that column() added, the submatrix now lists it three times.
    d.columns.insert(d.columns.end(), {"y", "y"});
    const auto r = d.read(dir);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(names(*r),
              (std::vector<std::string>{"ci-1 APS(Ch1) spectrum", "ci-2 APS(Ch1) spectrum", "ci-3 APS(Ch1) spectrum"}));
  }
  // This error is the sign that a case got past the limits: the reader went on to open the DAT
  // file and did not find it.
  const auto missing_dat = "Could not read DAT '" + dir.file("none.dat") + "' referenced by '" + dir.file("doc.atfx") +
                           "': No such file or directory (os error 2)";
  const auto too_many_points = [](const std::string& n) {
    return "The ATFX file's signals would give " + n + " points; a file that gives more than 50000000 is refused.";
  };
  struct Case {
    std::string name, nvh_type;
    // The length is the number of samples in the component, and listed is how often the Y column
    // appears in the submatrix.
    std::uint64_t length, listed;
    std::string message;
  };
  // The limits are inclusive. 12,500 x 4,000 is exactly 50,000,000 and passes, while one more
  // listing gives 50,012,500. A waveform of 1,000,000 samples counts as 20,000 points, so 2,500 of
  // them reach the limit and 2,501 give 50,020,000. The rows of 4,097 have few points and fail on
  // the number of signals alone.
  const Case cases[] = {
      {"APS(Ch1)", "Autopower Spectrum", 12'500, 4'000, missing_dat},
      {"APS(Ch1)", "Autopower Spectrum", 12'500, 4'001, too_many_points("50012500")},
      {"Block(Ch1)", "Equidistant", 1'000'000, 2'500, missing_dat},
      {"Block(Ch1)", "Equidistant", 1'000'000, 2'501, too_many_points("50020000")},
      {"Tacho RPM", "Equidistant", 1, 4'096, missing_dat},
      {"Tacho RPM", "Equidistant", 1, 4'097, "The ATFX file lists 4097 signals; a file of more than 4096 is refused."},
      {"Readings(Ch1)", "", 10, 4'097, "The ATFX file lists 4097 signals; a file of more than 4096 is refused."},
      // What would make no signal is not counted.
      {"H(Ch2,Ch1)", "Frequency Response", 1'000'000, 100'000,
       "No supported time waveform, RPM, or APS signals were found in the ATFX file."},
  };
  for (const Case& c : cases) {
    AtfxXml x;
    x.files({{"d", "none.dat"}}).unit("us", "s").measurement_quantity("mqx", "X", "us", "", "");
    x.parameter("p", "nvh_type", c.nvh_type).measurement_quantity("mq", c.name, "", "", "p");
    x.x_column("x", "mqx", 0, 0.5).y_column("y", "mq", "", DatComponent{"d", "ieeefloat4", c.length, 0});
    x.submatrix("sm", [&] {
      // One entry more than the count of Y listings, because the first is overwritten with the X
      // column.
      std::vector<std::string> listed(c.listed + 1, "y");
      listed[0] = "x";
      return listed;
    }());
    const auto r = read_atfx_file(dir.write("doc.atfx", x.text()), "atfx");
    EXPECT_EQ(r.ok() ? "(read)" : r.error(), c.message) << c.name << " x " << c.listed;
  }
}

TEST(AtfxSignals, ReadEndingFailures) {
  testing::TempDir dir;
  // Gives a fresh document for each case, with the X column and three quantities but no files, Y
  // columns or submatrix yet.
  const auto base = [] {
    AtfxXml x;
    x.unit("us", "s")
        .measurement_quantity("mqx", "X", "us", "", "")
        .x_column("x", "mqx", 0, 1)
        .parameter("p", "nvh_type", "Equidistant")
        .measurement_quantity("mq1", "Block(Ch1)", "", "", "p")
        .measurement_quantity("mq2", "Block(Ch2)", "", "", "p")
        .measurement_quantity("mq3", "APS(Ch1)", "", "", "p");
    return x;
  };
  // Eight bytes are exactly the two 4-byte floats that y1 reads, so the first signal is good in
  // every case and the failure comes from y2.
  dir.write("a.dat", std::string(8, '\0'));
  struct Case {
    std::string name;
    DatComponent second;
    std::string message;
    // mq3 is named APS(Ch1), which makes it a spectrum; the cases with a huge length use it.
    std::string second_quantity = "mq2";
  };
  // The key "other.dat" is not listed, so the path falls back to missing.dat beside missing.atfx.
  // In "short" three floats need 12 bytes of a file of 8. In "overflow" 2^62 values of 8 bytes
  // make 2^65, more than 64 bits can hold. The last case has the same length with an unsupported
  // type and shows that the type is tested first.
  const Case cases[] = {
      {"missing",
       {"other.dat", "ieeefloat4", 1, 0},
       "Could not read DAT '{dir}/missing.dat' referenced by '{dir}/missing.atfx': No such file or directory (os error "
       "2)"},
      {"fifo",
       {"fifo", "ieeefloat4", 1, 0},
       "Could not read DAT '{dir}/pipe' referenced by '{dir}/fifo.atfx': Invalid argument (os error 22)"},
      {"folder",
       {"folder", "ieeefloat4", 1, 0},
       "Could not read DAT '{dir}/sub' referenced by '{dir}/folder.atfx': Is a directory (os error 21)"},
      {"short", {"a", "ieeefloat4", 3, 0}, "Signal 'Block(Ch2)': DAT range 0..12 exceeds file size 8"},
      {"type",
       {"a", "int16", 1, 0},
       "Signal 'Block(Ch2)': unsupported DAT datatype 'int16' (supported: ieeefloat4, ieeefloat8)"},
      // A spectrum counts every value toward the bound of the reply's points, which this length
      // is far beyond: the column's own bound tests come first.
      {"overflow", {"a", "ieeefloat8", std::uint64_t{1} << 62, 0}, "Signal 'APS(Ch1)': DAT length overflow", "mq3"},
      {"overflowing type",
       {"a", "int16", std::uint64_t{1} << 62, 0},
       "Signal 'APS(Ch1)': unsupported DAT datatype 'int16' (supported: ieeefloat4, ieeefloat8)",
       "mq3"},
  };
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a reader
  // that did not refuse it would hang the test rather than fail it.
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path() / "sub");
  for (const Case& c : cases) {
    AtfxXml x = base();
    x.files({{"a", "a.dat"}, {"fifo", "pipe"}, {"folder", "sub"}})
        .y_column("y1", "mq1", "", DatComponent{"a", "ieeefloat4", 2, 0})
        .y_column("y2", c.second_quantity, "", c.second)
        .submatrix("sm", {"x", "y1", "y2"});
    // Although y1 can be read, the result is an error and not a measurement with one channel.
    const auto r = read_atfx_file(dir.write(c.name + ".atfx", x.text()), "atfx");
    std::string expected = c.message;
    // A message can hold the placeholder twice, for the DAT path and the document path, so it is
    // replaced until none is left.
    for (size_t p; (p = expected.find("{dir}")) != std::string::npos;) expected.replace(p, 5, dir.path().string());
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), expected);
  }
}

TEST(AtfxSignals, OneDatFileReadOnceAndFoundByExtension) {
  testing::TempDir dir;
  CiFixture f;
  // Without a listing the DAT file must be found by swapping the extension, m.atfx to m.dat.
  f.list_dat_in_files = false;
  CiSubmatrix a, b;
  a.id = "a";
  b.id = "b";
  a.signals = {signal("Block(Ch1)", "Equidistant", "g", {1, 2})};
  b.signals = {signal("Block(Ch2)", "Equidistant", "g", {3}), signal("NoDat", "Equidistant", "g", {4})};
  // A signal without a component is skipped with a warning, and the others in its submatrix are
  // still read.
  b.signals[1].has_component = false;
  f.submatrices = {a, b};
  const auto r = read_atfx_file(testing::write_ci_fixture(dir.path(), "m", f), "atfx");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->channels.size(), 2u);
  EXPECT_EQ(r->metadata.at("datFile"), "m.dat");
  EXPECT_EQ(r->warnings,
            std::vector<std::string>{"Signal 'NoDat' has no supported external DAT component and was skipped."});
  // The second submatrix gets its own sample out of the shared file, not the first one's values.
  EXPECT_EQ(r->channels[1].y, std::vector<double>{3});
}

TEST(AtfxSignals, NamesAndPaths) {
  // The name must consist of the prefix and "(ch", digits and ")", apart from outer blanks and
  // case. Leading zeros are fine and 0 is a valid index, but 2^64 no longer fits and gives
  // nothing.
  const std::pair<const char*, std::optional<std::uint64_t>> indexed[] = {
      {" Block(CH07) ", 7},
      {"block(ch0)", 0},
      {"block(ch)", std::nullopt},
      {"block(ch1a)", std::nullopt},
      {"block(1)", std::nullopt},
      {"blockwin(ch1)", std::nullopt},
      {"Block(Ch18446744073709551616)", std::nullopt},
  };
  for (const auto& [name, n] : indexed) EXPECT_EQ(parse_indexed_name(name, "block"), n) << name;
  EXPECT_EQ(parse_indexed_name("BlockWin(Ch2)", "BLOCKWIN"), 2u);

  // Here "ch" may stand anywhere, even inside "Tach1", and needs digits right behind it. A zero is
  // passed over in favour of a later number, so "ch0 ch2" gives 2, unlike the indexed names above,
  // where 0 counts. A number too long for 64 bits gives nothing.
  const std::pair<const char*, std::optional<std::uint64_t>> numbers[] = {
      {"Ch3", 3},
      {"APS(Ch12)", 12},
      {"ch0 ch2", 2},
      {"Tach1", 1},
      {"c h1", std::nullopt},
      {"Channel", std::nullopt},
      {"ch123456789012345678901", std::nullopt},
      {"CH00 ch5", 5},
      {"", std::nullopt},
  };
  for (const auto& [name, n] : numbers) EXPECT_EQ(parse_ci_channel_number(name), n) << name;

  // A listed relative name is joined to the folder, and an absolute one is used as it stands. The
  // unlisted key "other" leads to the document's own path with the extension .dat, which is
  // replaced or, if there was none, added; backslash paths are handled the same way.
  const TextMap files = {{"dat1", "values.dat"}, {"abs", "/data/x.dat"}};
  EXPECT_EQ(resolve_dat_path("/m", "/m/run.atfx", "dat1", files), "/m/values.dat");
  EXPECT_EQ(resolve_dat_path("", "run.atfx", "dat1", files), "values.dat");
  EXPECT_EQ(resolve_dat_path("/m", "/m/run.atfx", "abs", files), "/data/x.dat");
  EXPECT_EQ(resolve_dat_path("C:\\m", "C:\\m\\run.atfx", "other", files), "C:\\m\\run.dat");
  EXPECT_EQ(resolve_dat_path("C:\\m", "C:\\m\\run", "other", files), "C:\\m\\run.dat");
}

}  // namespace
}  // namespace korvane::readers::ci
