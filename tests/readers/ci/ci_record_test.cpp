/*
 * Tests the entry point that picks a reader from the file extension, and the command built on it.
 * A REC file is read through its ATFX and DAT siblings when both exist and directly otherwise; the
 * channel ids, ci-1 or rec-16-0, show which way was taken. One test compares a complete JSON reply
 * with numbers worked out from the stored values. The last two cover sparse files far above a
 * small memory budget, and ATFX files without supported signals, which are skipped when their
 * folder is absent.
 */
#include "readers/ci/ci_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "core/memory_budget.h"
#include "fixtures/ci_fixtures.h"
#include "fixtures/invoke.h"
#include "fixtures/json_equal.h"
#include "fixtures/temp_dir.h"

namespace korvane::readers::ci {
namespace {

using testing::CiFixture;
using testing::CiSignal;
using testing::CiSubmatrix;

CiFixture one_waveform() {
  CiFixture f;
  CiSubmatrix sm;
  CiSignal s;
  s.name = "Block(Ch1)";
  s.nvh_type = "Equidistant";
  s.unit = "g";
  s.values = {1, 2, 3};
  sm.signals = {s};
  f.submatrices = {sm};
  return f;
}

// A REC file that the direct reader can read by itself, giving channel rec-16-0. A result with
// other ids therefore came from the siblings.
std::vector<std::uint8_t> one_rec() {
  testing::RecFile rec;
  rec.blocks = {{16, 0, 0, 0.5, {1, 2}}};
  return testing::rec_file_bytes(rec);
}

TEST(CiRecord, UnsupportedExtensions) {
  // The extension is put in lower case for ASCII letters only, so the two bytes of the umlaut stay
  // as they are. A leading dot, a trailing dot and bytes that are not valid UTF-8 count as no
  // extension. No file exists at these paths, and the message is still about the extension.
  const std::pair<const char*, const char*> cases[] = {
      {"/m/notes.TXT", "Unsupported Crystal Instruments file extension: .txt"},
      {"/m/data", "Unsupported Crystal Instruments file extension: ."},
      {"/m/.rec", "Unsupported Crystal Instruments file extension: ."},
      {"/m/data.", "Unsupported Crystal Instruments file extension: ."},
      {"/m/..", "Unsupported Crystal Instruments file extension: ."},
      {"/m/run.D\xC3\x84T", "Unsupported Crystal Instruments file extension: .d\xC3\x84t"},
      {"/m/run.r\xFF", "Unsupported Crystal Instruments file extension: ."},
  };
  for (const auto& [path, message] : cases) EXPECT_EQ(read_ci_record(path).error(), message) << path;
}

TEST(CiRecord, ChoosesTheReadingWay) {
  testing::TempDir dir;
  testing::write_ci_fixture(dir.path(), "RUN1", one_waveform());
  // The extension is matched regardless of case, while fileName keeps the spelling on disk.
  std::filesystem::rename(dir.path() / "RUN1.atfx", dir.path() / "RUN1.ATFX");
  auto r = read_ci_record(dir.file("RUN1.ATFX"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->format, "atfx");
  EXPECT_EQ(r->fileName, "RUN1.ATFX");
  EXPECT_EQ(r->metadata.count("readMode"), 0u);

  std::filesystem::rename(dir.path() / "RUN1.ATFX", dir.path() / "RUN1.atfx");
  // The REC has usable data of its own, so ci-1 below proves that the siblings are preferred, not
  // that the direct way failed.
  dir.write("RUN1.REC", one_rec());
  r = read_ci_record(dir.file("RUN1.REC"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->format, "rec");
  EXPECT_EQ(r->fileName, "RUN1.REC");
  EXPECT_EQ(r->channels.at(0).id, "ci-1");
  EXPECT_EQ(r->metadata.at("readMode"), "REC via sibling ATFX/DAT");
  EXPECT_EQ(r->metadata.at("recFile"), "RUN1.REC");
  EXPECT_EQ(r->metadata.at("atfxFile"), "RUN1.atfx");

  // A sibling missing: the raw reader.
  std::filesystem::rename(dir.path() / "RUN1.dat", dir.path() / "other.dat");
  r = read_ci_record(dir.file("RUN1.REC"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->channels.at(0).id, "rec-16-0");
  EXPECT_EQ(r->metadata.at("readMode"), "direct REC reverse-engineered parser");
  std::filesystem::rename(dir.path() / "other.dat", dir.path() / "RUN1.dat");
  // Now the DAT is back and the ATFX is gone: one missing sibling, whichever it is, leads to the
  // direct reader.
  std::filesystem::remove(dir.path() / "RUN1.atfx");
  EXPECT_EQ(read_ci_record(dir.file("RUN1.REC"))->channels.at(0).id, "rec-16-0");

  // Both siblings, a damaged ATFX: its message; the raw reader is not tried.
  dir.write("RUN1.atfx", "<atfx_file>");
  // The lone start tag has 11 characters, so the input ends at column 12.
  EXPECT_EQ(read_ci_record(dir.file("RUN1.REC")).error(),
            "Invalid ATFX XML '" + dir.file("RUN1.atfx") + "': no element found at line 1, column 12");

  // Siblings of archive.tar.rec are archive.tar.atfx and archive.tar.dat.
  testing::write_ci_fixture(dir.path(), "archive.tar", one_waveform());
  // This text is no REC data, so a successful read must have come from the siblings.
  dir.write("archive.tar.rec", "not read");
  r = read_ci_record(dir.file("archive.tar.rec"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->metadata.at("recFile"), "archive.tar.rec");
}

// A double as JSON text, exactly.
std::string num(double v) {
  // The shortest form that reads back as the same double needs at most 24 characters. to_chars
  // adds no terminator, so the string is built from the two pointers.
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

TEST(CiRecord, CommandEndToEnd) {
  testing::TempDir dir;
  CiFixture f;
  f.layout = testing::DatLayout::Interleaved;
  // A block of two float32 values takes 8 bytes. The three APS values need two blocks, 16 to 32,
  // and the two RPM values one, 32 to 40, so the VDC values begin at 40. These are the datOffset
  // values in the reply.
  f.per_block = 2;
  CiSubmatrix aps;
  aps.id = "a";
  aps.x_step = 2;
  aps.x_unit = "Hz";
  // Stored as power, so the reply has sqrt(1.5) * 9807 and sqrt(6) * 9807. Three points give 3 *
  // 225 / 256 = 2 analysis lines, so the overall RMS sums 1.5 + 6 = 7.5, divides by 1.5 for the
  // Hanning window, takes the root and scales it.
  CiSignal s{"APS(Ch1)",
             "Autopower Spectrum",
             "(g*s)^2",
             "Velocity^2",
             {{"amplitude scaling", "RMS"}, {"window type", "Hanning"}, {"spectrum format", "Power"}},
             {1.5, 6, 0}};
  aps.signals = {s};
  CiSubmatrix rpm;
  rpm.id = "r";
  // The RPM axis is shown from 0, and this start survives in atfxXStartRaw. The step of 0.25 gives
  // the sample rate 4.
  rpm.x_start = 3;
  rpm.x_step = 0.25;
  rpm.signals = {{"Tacho RPM", "Equidistant", "rpm", std::nullopt, {{"_CI_sample rate", "4"}}, {600, 630}}};
  CiSubmatrix vdc;
  vdc.id = "v";
  vdc.signals = {{"Readings(Ch3)",
                  "Equidistant",
                  "g",
                  std::nullopt,
                  {{"_CI_VDC_Readings", "true"}},
                  {0, 0, 0.001, 0.002, 0.0025, 0.5, 0, 0, 0.004, 0}}};
  f.submatrices = {aps, rpm, vdc};
  f.start_time = "20240131123045";
  const std::string path = testing::write_ci_fixture(dir.path(), "m", f);

  testing::Invoker invoker;
  // The extra argument must be ignored.
  const testing::Reply reply = invoker.invoke("read_ci_record", R"({"filePath":")" + path + R"(","other":1})");
  ASSERT_TRUE(reply.ok) << reply.text;
  const double k = 9807;
  // The DAT holds float32, so expected values are rounded to float first and then widened: 0.001f
  // as a double is not 0.001. The factor is applied after that, in the order that gives the same
  // last digits. supportedSignals is 2 because the VDC reading is not counted.
  const std::string expected =
      R"j({"fileName":"m.atfx","format":"atfx","channels":[
    {"id":"ci-1","name":"APS(Ch1)","dataType":"spectrum","x":[0,2,4],"y":[)j" +
      num(std::sqrt(1.5) * k) + "," + num(std::sqrt(6.0) * k) + R"j(,0],
     "xUnit":"Hz","yUnit":"mm/s","amplitudeType":"RMS","storedRms":)j" +
      num(k * std::sqrt(7.5 / 1.5)) + R"j(,
     "sampleRate":null,"description":"Crystal Instruments APS / Autopower Spectrum","metadata":{
       "amplitude scaling":"RMS","analysisLines":"2","analysisLinesRule":"derived: storedPoints * 225 / 256",
       "analysisMaxHz":"4","atfxDataType":"ieeefloat4","atfxQuantityName":"Velocity^2","comparisonQuantity":"Velocity",
       "dF":"2","datBlockSize":"8","datInitialOffset":"16","datOffset":"16","datValueOffset":"0","datValuesPerBlock":"2",
       "measurementQuantityName":"APS(Ch1)","nvh_type":"Autopower Spectrum","overallRmsSource":"calculated from CI Power spectrum",
       "spectrum format":"Power","spectrumFormat":"Power","storedPointCount":"3","storedUnit":"(g*s)^2",
       "unitConversion":"g*s -> mm/s (x9807)","window type":"Hanning"}},
    {"id":"ci-2","name":"Tacho RPM","dataType":"rpm","x":[0,0.25],"y":[600,630],"xUnit":"s","yUnit":"rpm",
     "amplitudeType":"Unknown","storedRms":null,"sampleRate":4,"description":"Crystal Instruments RPM trend","metadata":{
       "_CI_sample rate":"4","atfxDataType":"ieeefloat4","atfxXStartRaw":"3","ciSamplingRate":"4","dX":"0.25",
       "datBlockSize":"8","datInitialOffset":"32","datOffset":"32","datValueOffset":"0","datValuesPerBlock":"2",
       "displayPointCount":"2","displayXStart":"0","effectiveSampleRate":"4","fullSampleCount":"2","nvh_type":"Equidistant",
       "storedUnit":"rpm"}}],
  "readings":[{"channelName":"Readings(Ch3)","direction":"Z","accelerationOverallRms":)j" +
      num(static_cast<double>(0.5f) * 9.807) + R"j(,"velocityPeak":)j" + num(static_cast<double>(0.004f) * k) +
      R"j(,"velocityPeakPeak":)j" + num(2 * (static_cast<double>(0.004f) * k)) + R"j(,"velocityAverage":)j" +
      num(static_cast<double>(0.001f) * k) + R"j(,"velocityOverallRms":)j" + num(static_cast<double>(0.002f) * k) +
      R"j(,"velocityTrueRms":)j" + num(static_cast<double>(0.0025f) * k) + R"j(,"actualRpm":null,"crestFactor":)j" +
      num((static_cast<double>(0.004f) * k) / (static_cast<double>(0.002f) * k)) + R"j(,
    "rawValues":[0,0,)j" +
      num(static_cast<double>(0.001f)) + "," + num(static_cast<double>(0.002f)) + "," +
      num(static_cast<double>(0.0025f)) + R"j(,0.5,0,0,)j" + num(static_cast<double>(0.004f)) + R"j(,0],
    "metadata":{"atfxDataType":"ieeefloat4","datBlockSize":"8","datInitialOffset":"40",
      "datOffset":"40","datValueOffset":"0","datValuesPerBlock":"2",
      "mapping":"verified on CI VDC SIG0005: indices 3,4,5,6,9 (1-based)","nvh_type":"Equidistant",
      "rawValueCount":"10","source":"CI VDC Readings"}}],
  "metadata":{"atfxFile":"m.atfx","datFile":"m.dat","edmVersion":"EDM 11.2","exportDateTime":"20240131130000",
    "exportedBy":"tester","exporter":"EDM","exporterVersion":"11.2.0","measurementTime":"31.01.2024 12:30:45",
    "measurementTimeRaw":"20240131123045","measurementType":"Vibration","recordingName":"Run 1",
    "sourceFormat":"ASAM ODS ATFX + DAT","supportedSignals":"2"},
  "warnings":[]})j";
  EXPECT_TRUE(testing::json_equal(expected, reply.text));

  EXPECT_EQ(invoker.invoke("read_ci_record", "{}"),
            testing::err("invalid args `filePath` for command `read_ci_record`: command read_ci_record missing "
                         "required key filePath"));
  EXPECT_EQ(invoker.invoke("read_ci_record", R"({"filePath":"/m/a.csv"})"),
            testing::err("Unsupported Crystal Instruments file extension: .csv"));
}

// Files far larger than memory: only what the listed components use is read, and what cannot be
// held is refused before it is allocated.
TEST(CiRecord, LargeFilesCostWhatTheReplyHolds) {
  testing::TempDir dir;
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  const std::string dat = dir.sparse("big.dat", 64 * kGiB);
  if (dat.empty()) GTEST_SKIP() << "no sparse files here";
  // Float32 values k + 1 at the given offsets; the rest of the file is a hole.
  const auto put = [&](std::uint64_t offset, std::size_t count, float first) {
    std::vector<float> v(count);
    for (std::size_t k = 0; k < count; ++k) v[k] = first + static_cast<float>(k);
    // Opened without truncation, so the file keeps its size and its hole around the written bytes.
    const int fd = ::open(dat.c_str(), O_WRONLY);
    // A fatal assertion returns from the enclosing function without a value, so this lambda has to
    // return void.
    ASSERT_EQ(::pwrite(fd, v.data(), 4 * count, static_cast<off_t>(offset)), static_cast<ssize_t>(4 * count));
    ::close(fd);
  };
  put(16, 10, 1);
  put(kGiB, 4, 5);
  put(2 * kGiB, 4, 9);
  const auto atfx = [&](const std::string& name, const testing::DatComponent& c) {
    testing::AtfxXml x;
    x.files({{"d", "big.dat"}}).unit("us", "s").unit("ug", "g").parameter("p", "nvh_type", "Equidistant");
    x.measurement_quantity("mqx", "X", "us", "", "").measurement_quantity("mqy", "Block(Ch1)", "ug", "", "p");
    x.x_column("x", "mqx", 0, 0.5).y_column("y", "mqy", "", c).submatrix("sm", {"x", "y"});
    return dir.write(name, x.text());
  };
  const std::string few = atfx("few.atfx", {"d", "ieeefloat4", 10, 16});
  // Two blocks of four values, 1 GiB apart. The first covers bytes 0 to 16, which are still hole
  // and read as zeros; the second finds 5 to 8. The values at 2 GiB are not reached.
  const std::string far_blocks = atfx("blocks.atfx", {"d", "ieeefloat4", 8, 0, kGiB, 4, 0});
  // About a million float32 values take 4 MiB. The file has room for them, but the budget set
  // below does not.
  const std::string many = atfx("many.atfx", {"d", "ieeefloat4", 1u << 20, 16});
  const std::string huge_atfx = dir.sparse("huge.atfx", 64 * kGiB);
  const std::string huge_rec = dir.sparse("huge.rec", 64 * kGiB);

  // Starts after the input files are built and stays in force for the reads below.
  ScopedMemoryBudget budget(1u << 20);
  struct Case {
    std::string path;
    std::vector<double> y;  // empty: fails with `message`
    std::string message;
  };
  const Case cases[] = {
      {few, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, ""},
      {far_blocks, {0, 0, 0, 0, 5, 6, 7, 8}, ""},
      {many, {}, "Could not read DAT '" + dat + "' referenced by '" + many + "': File too large (os error 27)"},
      // A hole reads as NUL bytes: no text, refused before anything is read.
      {huge_atfx, {}, "Could not read ATFX '" + huge_atfx + "': stream did not contain text (a NUL byte)"},
      // Read in pieces, past its hole: no block in it.
      {huge_rec,
       {},
       "No supported simple REC data blocks were found. This REC variant may require ATFX/DAT conversion first."},
  };
  for (const Case& c : cases) {
    const auto r = read_ci_record(c.path);
    if (c.y.empty()) {
      // The fixed text makes an unexpected success show up as a mismatch, without asking a good
      // result for its error.
      EXPECT_EQ(r.ok() ? std::string("(read)") : r.error(), c.message);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->channels.size(), 1u);
    EXPECT_EQ(r->channels[0].y, c.y) << c.path;
  }
}

TEST(CiRecord, ForeignAtfxFiles) {
  const char* env = std::getenv("KORVANE_SHARED_DATA");
  // The environment variable wins; without it the folder is found relative to the source directory
  // fixed at build time.
  const std::filesystem::path folder =
      std::filesystem::path(env ? env : KORVANE_SOURCE_DIR "/../shared/data") / "atfx-foreign";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "foreign ATFX files not found in " << folder;
  const char* const names[] = {"Example_AllTypes.atfx", "Example_Geometry.atfx",    "Example_Simple.atfx",
                               "example.atfx",          "external_with_flags.atfx", "test.atfx"};
  for (const char* name : names) {
    // The error expected here is the one for finding no signals, so a complaint about the XML
    // itself would fail the test.
    const auto r = read_ci_record((folder / name).string());
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error(), "No supported time waveform, RPM, or APS signals were found in the ATFX file.") << name;
  }
}

}  // namespace
}  // namespace korvane::readers::ci
