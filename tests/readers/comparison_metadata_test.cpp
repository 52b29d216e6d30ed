/*
 * Checks how a measurement file becomes the listing of spectra it offers for comparison. The tests
 * climb from the parts to the whole: text and number lookup in a metadata map, the fmax and df
 * summaries, the rows built from channels, the joined spectrum type and the path text, then files
 * read through read_comparison_file_metadata. Such a read has three outcomes that the tests keep
 * apart: a record, null for a file that loads but offers no spectrum, and an error. Input files
 * are written by fixtures into a temporary directory that each test makes for itself.
 */
#include "readers/comparison_metadata.h"

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "core/number_format.h"
#include "fixtures/ci_fixtures.h"
#include "fixtures/json_equal.h"
#include "fixtures/legacy_795m_writer.h"
#include "fixtures/rucd_csv_writer.h"
#include "fixtures/temp_dir.h"
#include "fixtures/txv_writer.h"
#include "fixtures/wav_writer.h"
#include "readers/ci/ci_record.h"
#include "readers/fft_csv.h"
#include "readers/legacy_795m_fft.h"
#include "readers/rucd.h"
#include "readers/txv/txv_parse.h"

namespace korvane::readers {
namespace {

using testing::json_equal;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The reply text of the loader: the record's JSON, "null", or "error: {message}".
std::string reply(const std::string& path) {
  // The result wraps an optional: an error wins, and an empty optional goes through the same JSON
  // call as a record, which is where "null" comes from.
  const auto r = read_comparison_file_metadata(path);
  return r.ok() ? comparison_file_metadata_json(*r) : "error: " + r.error();
}

// Expected paths need this because the reader resolves symbolic links, and the temporary directory
// may itself lie behind one. The file must already exist, since std::filesystem::canonical throws
// otherwise.
std::string canonical(const std::string& path) { return std::filesystem::canonical(path).string(); }

TEST(ComparisonMetadata, MetadataTextAndNumber) {
  // C2 A0 is the no-break space and E3 80 80 the ideographic space, so trimming has to know
  // Unicode white space and not just ASCII. Text that is empty after trimming counts as absent,
  // the same as a missing key.
  const MetadataMap md = {{"blank", " \t\xC2\xA0"}, {"padded", "\xE3\x80\x80 Velocity \n"},
                          {"comma", "0,25"},        {"both", "1,234.5"},
                          {"exp", " -2.5e2 "},      {"word", "abc"},
                          {"inf", "inf"},           {"nan", "NaN"},
                          {"huge", "1e400"},        {"dotted", ".5"}};
  EXPECT_EQ(metadata_text(md, "padded"), "Velocity");
  EXPECT_EQ(metadata_text(md, "blank"), std::nullopt);
  EXPECT_EQ(metadata_text(md, "missing"), std::nullopt);

  // A lone comma is a decimal sign, so "0,25" is 0.25, but "1,234.5" is not taken as a grouped
  // thousand and gives nothing. "1e400" is beyond the range of a double and is refused just like
  // "inf" and "NaN": a number returned from metadata is finite.
  const std::pair<const char*, std::optional<double>> numbers[] = {
      {"comma", 0.25},           {"both", std::nullopt}, {"exp", -250.0},        {"word", std::nullopt},
      {"inf", std::nullopt},     {"nan", std::nullopt},  {"huge", std::nullopt}, {"blank", std::nullopt},
      {"missing", std::nullopt}, {"dotted", 0.5},
  };
  for (const auto& [key, v] : numbers) EXPECT_EQ(metadata_number(md, key), v) << key;
}

TEST(ComparisonMetadata, FrequencySummaries) {
  struct Case {
    std::vector<double> x;
    std::optional<double> fmax, df;
  };
  // The step is the first difference of neighbours that is both finite and positive. For 0, 0,
  // 0.5, 1 the differences are 0, 0.5, 0.5, so the repeated zero is passed over and df is 0.5.
  // With 1, inf, 3, 4 they are inf, -inf, 1, which leaves 1. The maximum looks at each value
  // alone, so it needs no order in x.
  const Case cases[] = {
      {{0, 0, 0.5, 1}, 1, 0.5},
      {{3}, 3, std::nullopt},
      {{}, std::nullopt, std::nullopt},
      {{kNaN, kNaN}, std::nullopt, std::nullopt},
      {{1, kInf, 3, 4}, 4, 1},       // the infinity spoils both differences beside it
      {{5, 4, 3}, 5, std::nullopt},  // no positive step
      {{-kInf, 2, kNaN, -1}, 2, std::nullopt},
      {{0, 5e-324}, 5e-324, 5e-324},  // a positive subnormal counts
  };
  for (const Case& c : cases) {
    EXPECT_EQ(largest_finite_frequency(c.x), c.fmax) << c.x.size();
    EXPECT_EQ(first_positive_frequency_step(c.x), c.df) << c.x.size();
  }
}

// Name and unit carry spaces so that the rows show whether they are trimmed. The x values give
// fmax 1 and a computed df of 0.5, which a test can tell from a df taken out of the metadata.
MeasurementChannel spectrum_channel(std::string id, MetadataMap md) {
  MeasurementChannel c;
  c.id = std::move(id);
  c.name = " Channel 1 ";
  c.dataType = "spectrum";
  c.x = {0, 0.5, 1};
  c.y = {1, 2, 3};
  c.yUnit = " mm/s ";
  c.storedRms = 2;
  c.metadata = std::move(md);
  return c;
}

std::string rows_json(const std::vector<ComparisonChannelInfo>& rows) {
  JsonWriter w;
  w.begin_array();
  for (const auto& r : rows) write_json(w, r);
  w.end_array();
  return w.take();
}

TEST(ComparisonMetadata, RowsOfMeasurementChannels) {
  // Row a takes df 0.25 from its "dF" text; b and c have a blank and an unreadable "dF" and fall
  // back to the computed 0.5. Channel c shows that the name depends on the key "physicalChannel"
  // being present, not on its value: an empty value still lets the name through, while b without
  // the key loses it.
  std::vector<MeasurementChannel> channels = {
      spectrum_channel("a", {{"physicalChannel", "1"}, {"amplitudeMode", "V"}, {"dF", "0,25"}}),
      spectrum_channel("b", {{"amplitudeMode", " "}, {"dF", " "}}),  // no physical channel: no name
      spectrum_channel("c", {{"physicalChannel", ""}, {"dF", "1,234.5"}}),
      spectrum_channel("d", {{"physicalChannel", "2"}}),
      spectrum_channel("e", {}),
      spectrum_channel("f", {}),
  };
  // From here on each channel loses a field in its own way: a NaN, negative or absent RMS, a blank
  // name and an empty unit are left out of the JSON rather than written as null or as empty text.
  channels[2].storedRms = kNaN;
  channels[3].name = " \t";
  channels[3].storedRms = -1;
  channels[3].yUnit = "";
  channels[4].storedRms = -0.0;
  // With no finite frequency both fmax and df drop out, yet the row itself stays in the listing.
  channels[4].x = {kNaN, kNaN};
  channels[4].y = {1, 2};
  channels[5].storedRms = std::nullopt;
  // A single line has a highest frequency but no neighbour to take a step from, so fmax is 7 and
  // df is missing.
  channels[5].x = {7};
  channels[5].y = {1};
  const auto spectra = collect_spectrum_channels(channels);
  const std::string expected = R"([
    {"id":"a","name":"Channel 1","hasSpectrum":true,"quantity":"V","unit":"mm/s","storedRms":2,"fmax":1,"df":0.25},
    {"id":"b","hasSpectrum":true,"unit":"mm/s","storedRms":2,"fmax":1,"df":0.5},
    {"id":"c","name":"Channel 1","hasSpectrum":true,"unit":"mm/s","fmax":1,"df":0.5},
    {"id":"d","hasSpectrum":true,"fmax":1,"df":0.5},
    {"id":"e","hasSpectrum":true,"unit":"mm/s","storedRms":-0},
    {"id":"f","hasSpectrum":true,"unit":"mm/s","fmax":7}])";
  const std::string actual = rows_json(measurement_comparison_channels(spectra));
  EXPECT_TRUE(json_equal(expected, actual));
  // The raw text is searched because -0 and 0 are equal as numbers, so a comparison by value could
  // not tell them apart.
  EXPECT_NE(actual.find("\"storedRms\":-0"), std::string::npos);  // negative zero is kept

  // Only "spectrum", byte for byte, is selected.
  channels[1].dataType = "time";
  channels[2].dataType = "Spectrum";
  channels[3].dataType = "spectrum ";
  const auto selected = collect_spectrum_channels(channels);
  // Channels a, e and f are left and keep their order, which puts e at index 1. The assertion on
  // the size has to stop the test before that index is used.
  ASSERT_EQ(selected.size(), 3u);
  EXPECT_EQ(selected[1]->id, "e");
}

TEST(ComparisonMetadata, SpectrumTypeSummary) {
  struct Case {
    std::vector<MetadataMap> channels;
    const char* summary;
  };
  // Each channel gives at most one type: "spectrumType" if it is not blank, otherwise a format
  // entry. The distinct trimmed texts are sorted and joined. In the first case the two spellings
  // of Spectrum merge and the third channel falls back to Power, hence "Power, Spectrum". The
  // default "Spectrum" appears just when no channel gives a type: an empty map beside "Linear"
  // adds nothing.
  const Case cases[] = {
      {{{{"spectrumType", "Spectrum"}},
        {{"spectrumType", " Spectrum "}},
        {{"spectrumType", " "}, {"spectrumFormat", "Power"}}},
       "Power, Spectrum"},
      {{{}, {{"storedFormat", "Linear"}}}, "Linear"},
      {{{{"spectrumType", "Envelope"}}, {{"spectrumType", "Envelope"}}, {{"spectrumType", "Envelope"}}}, "Envelope"},
      {{{{"spectrumType", "b"}}, {{"spectrumType", "B"}}, {{"spectrumType", "a"}}}, "B, a, b"},  // byte order
      {{{{"spectrumType", ""}, {"spectrumFormat", "\xC2\xA0"}}}, "Spectrum"},
      {{}, "Spectrum"},
  };
  for (const Case& c : cases) {
    // The function takes pointers, so the maps stay where they are in the case and must outlive
    // the call.
    std::vector<const MetadataMap*> maps;
    for (const auto& m : c.channels) maps.push_back(&m);
    EXPECT_EQ(comparison_spectrum_type(maps), c.summary);
  }
}

TEST(ComparisonMetadata, PathText) {
  testing::TempDir dir;
  const std::string file = dir.write("s.txt", "1,2\n");
  std::filesystem::create_directory(dir.path() / "sub");
  std::filesystem::create_symlink(file, dir.path() / "sub" / "link.txt");
  // The dots and the link are both resolved, so two routes to one file give the same text.
  EXPECT_EQ(comparison_path_text(dir.file("sub/../sub/./link.txt")), canonical(file));
  // A path that cannot be resolved is no failure: the text comes back as it was given.
  EXPECT_EQ(comparison_path_text(dir.file("gone.txt")), dir.file("gone.txt"));
  // The byte FF never occurs in UTF-8; it is replaced by U+FFFD (EF BF BD) so that the path can be
  // written as JSON text.
  EXPECT_EQ(comparison_path_text("/no/such/\xFF.txt"), "/no/such/\xEF\xBF\xBD.txt");
  // The length 7 is needed because a string built from the bare literal would end at the NUL after
  // "a". The result has to keep all seven bytes, not just the part a C string would show.
  EXPECT_EQ(comparison_path_text(std::string("a\0b.txt", 7)), std::string("a\0b.txt", 7));

  // A relative path becomes absolute.
  const auto old = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is put back below for the tests that
  // follow. The check between uses EXPECT, which carries on after a failure; an ASSERT would
  // return and skip the restore.
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(comparison_path_text("s.txt"), canonical(file));
  std::filesystem::current_path(old);
}

TEST(ComparisonMetadata, TxvFileWithTwoSpectra) {
  testing::TempDir dir;
  // Physical channel 2 comes first here, and the expected rows keep that order: they follow the
  // file, not the channel numbers.
  testing::TxvFileSpec desc = testing::txv_channels_spec({2, 1});
  desc.configurations[1].amplitudeMode = 1;
  // 0.75 is exact as a float, so it widens to the double 0.75 and the expected JSON can carry the
  // short number.
  desc.configurations[1].storedRms = 0.75f;
  const std::string path = testing::write_txv_file(dir.path() / "two.FFT", desc);
  const std::string expected =
      R"({"path":")" + canonical(path) +
      R"(","fileName":"two.FFT","format":"TXV/C911 FFT","dataKind":"spectrum",)"
      R"("measurementDateTime":"2020-06-18 02:40:30","spectrumType":"Spectrum","channelCount":2,"channels":[)"
      R"({"id":"ch2-spectrum-data1","name":"Channel 2","hasSpectrum":true,"quantity":"A","unit":"m/s²",)"
      R"("storedRms":1.5,"fmax":122.5,"df":1.25},)"
      R"({"id":"ch1-spectrum-data2","name":"Channel 1","hasSpectrum":true,"quantity":"V","unit":"mm/s",)"
      R"("storedRms":0.75,"fmax":122.5,"df":1.25}]})";
  EXPECT_TRUE(json_equal(expected, reply(path)));
}

TEST(ComparisonMetadata, FilesWithoutAComparableSpectrumGiveNull) {
  testing::TempDir dir;
  // The CSV and the WAV share the stem "run" and load together as a pair; lone.wav has no CSV
  // beside it. That is why one WAV gives null and the other an error.
  const std::string rucd_csv = dir.write("run.csv", testing::rucd_csv_text({}));
  const std::string rucd_wav = dir.write("run.WAV", testing::Recording{}.bytes());
  const std::string lone_wav = dir.write("lone.wav", testing::Recording{}.bytes());
  // Null covers waveforms, RUCD files and text files without a single line of numbers. The
  // differing letter case in the names checks that extensions are matched without regard to case.
  const std::pair<std::string, std::string> cases[] = {
      {testing::write_txv_file(dir.path() / "time.fft", testing::txv_waveform_spec()), "null"},
      {rucd_csv, "null"},
      {dir.write("RUN2.Csv", testing::rucd_csv_text({2, 4})), "null"},
      {rucd_wav, "null"},
      {dir.write("words.csv", "Frequency;Amplitude\nHz;g\n"), "null"},
      {dir.write("empty.txt", ""), "null"},
      {lone_wav, "error: " + load_rucd_measurement(lone_wav).error()},
  };
  // The expected error is taken from the loader itself, so this pins that its message is passed on
  // unchanged, not how it is worded.
  for (const auto& [path, text] : cases) EXPECT_EQ(reply(path), text) << path;
}

TEST(ComparisonMetadata, LegacyFile) {
  testing::TempDir dir;
  testing::Legacy795mFile file;
  file.measurementMode = 1;
  const std::string path = dir.write("old.fft", testing::legacy_795m_bytes(file));
  // Four lines over 100 Hz: x = 0, 25, 50, 75 and "dF" 25.000000000.
  const std::string expected =
      R"({"path":")" + canonical(path) +
      R"(","fileName":"old.fft","format":"795M107B legacy FFT","dataKind":"spectrum",)"
      R"("measurementDateTime":null,"spectrumType":"Spectrum","channelCount":1,"channels":[)"
      R"({"id":"ch1","hasSpectrum":true,"quantity":"V","unit":"mm/s","storedRms":1.25,"fmax":75,"df":25}]})";
  // fmax is the highest line present, 3 × 25 = 75, and not the 100 Hz that the four lines span.
  EXPECT_TRUE(json_equal(expected, reply(path)));
}

TEST(ComparisonMetadata, PlainSpectrumFiles) {
  testing::TempDir dir;
  for (const char* name : {"s.csv", "S.TXT"}) {
    const std::string path = dir.write(name, "Frequency;Amplitude\n0;1\n2;nan\n2;3\n4.5;1\n");
    // The third character tells the two names apart: 'c' in "s.csv", 'T' in "S.TXT". The format is
    // the extension in lower case, while fileName keeps the letters as they are on disk.
    const std::string format = name[2] == 'c' ? "csv" : "txt";
    const std::string expected = R"({"path":")" + canonical(path) + R"(","fileName":")" + name + R"(","format":")" +
                                 format +
                                 R"(","dataKind":"spectrum","measurementDateTime":null,)"
                                 R"("spectrumType":"Spectrum","channelCount":1,)"
                                 R"("channels":[{"id":"ch1","hasSpectrum":true,"fmax":4.5,"df":2}]})";
    EXPECT_TRUE(json_equal(expected, reply(path))) << name;
  }
  // The file name falls back when the path has no final name.
  testing::TempDir other;
  const std::string weird = other.write("\xFF.csv", "1;2\n");
  // Called directly, with the extension handed in, so that the choice by extension plays no part.
  // The name is not valid UTF-8 and is replaced as a whole, unlike the path text, where just the
  // bad byte is replaced.
  const auto r = read_fft_csv_comparison_metadata(weird, "csv");
  ASSERT_TRUE(r.ok() && r->has_value()) << (r.ok() ? "null" : r.error());
  EXPECT_EQ((*r)->fileName, "measurement.csv");
}

TEST(ComparisonMetadata, CrystalInstrumentsFiles) {
  testing::TempDir dir;
  testing::CiSubmatrix spectra;
  spectra.id = "a";
  spectra.x_step = 0.5;
  spectra.x_unit = "Hz";
  // The first signal checks the way from power to amplitude: "g^2" becomes "g" and "
  // acceleration^2 " becomes "Acceleration". The second has a blank name, no quantity and no
  // window entry, so its row lacks the name, the quantity and the RMS.
  spectra.signals = {
      {"APS(Ch1)",
       "Autopower Spectrum",
       "g^2",
       " acceleration^2 ",
       {{"amplitude scaling", "RMS"}, {"window type", "Hanning"}, {"spectrum format", "Power"}},
       {4, 9, 16}},
      {" ", "Autopower Spectrum", "g", std::nullopt, {{"spectrum format", "Linear"}}, {1, 2, 3}},
  };
  testing::CiSubmatrix waveform;
  waveform.id = "t";
  waveform.signals = {{"Block(Ch1)", "Equidistant", "g", std::nullopt, {}, {1, 2, 3}}};
  testing::CiFixture f;
  // Ids count the signals of the whole file in order. The waveform stands first and uses up ci-1,
  // so the spectra are ci-2 and ci-3 although the waveform is not listed.
  f.submatrices = {waveform, spectra};
  const std::string atfx = testing::write_ci_fixture(dir.path(), "m", f);
  // Power values 4, 9, 16: amplitudes 2, 3, 4 in g; overall RMS over 2 analysis lines, Hann window.
  const std::string expected =
      R"j({"path":")j" + canonical(atfx) +
      R"j(","fileName":"m.atfx","format":"atfx","dataKind":"spectrum","measurementDateTime":"31.01.2024 12:30:45",)j"
      R"j("spectrumType":"Linear, Power","channelCount":2,"channels":[)j"
      R"j({"id":"ci-2","name":"APS(Ch1)","hasSpectrum":true,"quantity":"Acceleration","unit":"g","storedRms":)j" +
      format_double(std::sqrt(13 / 1.5)) +
      R"j(,"fmax":1,"df":0.5},{"id":"ci-3","hasSpectrum":true,"unit":"g","fmax":1,"df":0.5}]})j";
  // The RMS takes in the first two power values, (4 + 9) / 1.5, about 8.67, whose root is about
  // 2.94; 1.5 is the noise bandwidth of a Hann window in lines. fmax is 2 × 0.5 = 1.
  EXPECT_TRUE(json_equal(expected, reply(atfx)));

  // Only waveforms: null.
  f.submatrices = {waveform};
  EXPECT_EQ(reply(testing::write_ci_fixture(dir.path(), "w", f)), "null");

  // A raw REC file: the name is the quantity; "storedFormat" gives the spectrum type.
  testing::RecFile rec;
  // Just the second block gives a row. Its first two values appear in the id rec-9-1, and three
  // values at a step of 1.5 end at 2 × 1.5 = 3.
  rec.blocks = {{16, 0, 0, 0.001, {1, 2}}, {9, 1, 0, 1.5, {4, 9, 0}}};
  const std::string raw = dir.write("r.REC", testing::rec_file_bytes(rec));
  EXPECT_TRUE(
      json_equal(R"({"path":")" + canonical(raw) +
                     R"(","fileName":"r.REC","format":"rec","dataKind":"spectrum","measurementDateTime":null,)"
                     R"j("spectrumType":"Power (verified for simple REC APS)","channelCount":1,"channels":[)j"
                     R"({"id":"rec-9-1","name":"REC APS signal 1","hasSpectrum":true,"quantity":"REC APS signal 1",)"
                     R"("fmax":3,"df":1.5}]})",
                 reply(raw)));

  // A REC file read through its ATFX and DAT siblings keeps its own name.
  f.submatrices = {spectra};
  testing::write_ci_fixture(dir.path(), "RUN1", f);
  const std::string sibling = dir.write("RUN1.rec", testing::rec_file_bytes(rec));
  const auto via = read_comparison_file_metadata(sibling);
  ASSERT_TRUE(via.ok() && via->has_value());
  EXPECT_EQ((*via)->fileName, "RUN1.rec");
  EXPECT_EQ((*via)->format, "rec");
  // Two channels prove that the siblings were read: the bytes of the REC file alone give one, as
  // the raw case above shows.
  EXPECT_EQ((*via)->channels.size(), 2u);

  const std::string damaged = dir.write("bad.Atfx", "<atfx_file><unclosed>");
  const auto r = read_comparison_file_metadata(damaged);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), ci::read_ci_record(damaged).error());
}

TEST(ComparisonMetadata, Failures) {
  testing::TempDir dir;
  // The probe settles which reader gets the file. Once it has accepted, a failure of that reader
  // is final and its message is reported, with no second attempt as TXV.
  const std::string bad_legacy = [&] {
    testing::Legacy795mFile f;
    f.upperFrequency = -1;  // passes the probe, fails the reader
    return dir.write("bad.fft", testing::legacy_795m_bytes(f));
  }();
  // The first three files are never created, so the extension must be judged before anything is
  // opened. A name without a dot and a name ending in one both give the bare "." in the message.
  const std::pair<std::string, std::string> cases[] = {
      {dir.file("notes"), "Unsupported comparison file extension: ."},
      {dir.file("table.XLS"), "Unsupported comparison file extension: .xls"},
      {dir.file("data."), "Unsupported comparison file extension: ."},
      {bad_legacy, read_legacy_795m_fft(bad_legacy).error()},
  };
  for (const auto& [path, message] : cases) {
    const auto r = read_comparison_file_metadata(path);
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error(), message) << path;
  }
  // A file that is neither 795M107B nor TXV: the TXV parse's own message.
  const std::string junk = dir.write("junk.fft", std::string(300, 'x'));
  const auto r = read_comparison_file_metadata(junk);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), txv::parse_txv_file(junk).error());
}

}  // namespace
}  // namespace korvane::readers
