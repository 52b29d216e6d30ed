/*
 * Checks the step after the listing: fetching the points of one spectrum by its channel id.
 * build_comparison_spectrum is tested first on plain vectors, since it sets which pairs survive
 * and how fmax and df are found; the later tests go through read_comparison_spectrum with files of
 * each supported kind. Ids are the ones the listing gives, and one test compares the two directly.
 * A request that cannot be met, such as one for a waveform, is an error here, where the listing
 * would answer null or leave the channel out.
 */
#include "readers/comparison_spectrum.h"

#include <limits>

#include <gtest/gtest.h>

#include "fixtures/ci_fixtures.h"
#include "fixtures/json_equal.h"
#include "fixtures/legacy_795m_writer.h"
#include "fixtures/rucd_csv_writer.h"
#include "fixtures/temp_dir.h"
#include "fixtures/txv_writer.h"
#include "fixtures/wav_writer.h"
#include "readers/ci/ci_record.h"
#include "readers/comparison_metadata.h"
#include "readers/fft_csv.h"
#include "readers/legacy_795m_fft.h"
#include "readers/txv/txv_parse.h"

namespace korvane::readers {
namespace {

using testing::json_equal;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string spectrum_reply(const Result<ComparisonSpectrum>& r) {
  return r.ok() ? comparison_spectrum_json(*r) : "error: " + r.error();
}

TEST(ComparisonSpectrum, BuildKeepsFinitePairs) {
  struct Case {
    std::vector<double> x, y;
    const char* reply;
  };
  // A pair needs both values finite to become a point, but fmax and df are taken from all of x. In
  // the second case 3 is dropped, yet df is 3 - 1 = 2 and not 4 - 1 = 3. In the third, 5 is still
  // fmax though its amplitude is infinite, and no difference is finite, so df is missing. Points
  // keep the order of the input, even when it falls.
  const Case cases[] = {
      {{0, 1, 2}, {0, 5, 6}, R"({"channelId":"c","points":[[0,0],[1,5],[2,6]],"fmax":2,"df":1})"},
      // A dropped amplitude still counts its frequency for fmax and df.
      {{1, 3, 4}, {1, kNaN, 2}, R"({"channelId":"c","points":[[1,1],[4,2]],"fmax":4,"df":2})"},
      {{kNaN, 2, kInf, 5}, {1, 2, 3, kInf}, R"({"channelId":"c","points":[[2,2]],"fmax":5})"},
      {{7}, {0.5}, R"({"channelId":"c","points":[[7,0.5]],"fmax":7})"},
      {{3, 2, 1}, {1, 1, 1}, R"({"channelId":"c","points":[[3,1],[2,1],[1,1]],"fmax":3})"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(json_equal(c.reply, spectrum_reply(build_comparison_spectrum("c", c.x, c.y))));

  // Lengths are compared before values. Two empty vectors agree in length and so reach the second
  // error, the same one as finite frequencies whose amplitudes are all NaN.
  const std::vector<double> three = {1, 2, 3}, two = {1, 2}, nans = {kNaN, kNaN}, none = {};
  EXPECT_EQ(spectrum_reply(build_comparison_spectrum("ch9", three, two)),
            "error: Spectrum channel 'ch9' has mismatched frequency/amplitude lengths: 3 vs 2.");
  EXPECT_EQ(spectrum_reply(build_comparison_spectrum("ch9", two, nans)),
            "error: Spectrum channel 'ch9' contains no finite data points.");
  EXPECT_EQ(spectrum_reply(build_comparison_spectrum("ch9", none, none)),
            "error: Spectrum channel 'ch9' contains no finite data points.");
}

TEST(ComparisonSpectrum, MeasurementChannelsById) {
  testing::TempDir dir;
  // Buffer 1 a spectrum of physical channel 1, buffer 2 a waveform.
  testing::TxvFileSpec desc = testing::txv_spectrum_spec();
  // This turns the second configuration into a waveform, so the file holds one channel that can be
  // compared and one that cannot.
  desc.configurations[1].msrfunc = 0;
  desc.buffers.push_back(testing::txv_float32_buffer(testing::txv_sine(256, 3, 4), 1, 0));
  // The count is a field of its own and does not follow the pushed buffer, so it has to be set
  // along with it.
  desc.bufferCount = 3;
  const std::string path = testing::write_txv_file(dir.path() / "mixed.fft", desc);
  const auto m = txv::parse_txv_file(path);
  ASSERT_TRUE(m.ok()) << m.error();
  ASSERT_EQ(m->channels.size(), 2u);
  // The channels come from the parser's own result, so their ids and values serve as the reference
  // below. The type checks confirm the fixture before the reader is judged by it.
  const MeasurementChannel& spectrum = m->channels[0];
  const MeasurementChannel& time = m->channels[1];
  ASSERT_EQ(spectrum.dataType, "spectrum");
  ASSERT_EQ(time.dataType, "time");

  const auto s = read_comparison_spectrum(path, spectrum.id);
  ASSERT_TRUE(s.ok()) << s.error();
  ASSERT_EQ(s->points.size(), spectrum.x.size());
  EXPECT_EQ(s->points[0].frequency, 0);  // the first line (0, 0) is kept
  EXPECT_EQ(s->points[0].amplitude, 0);
  // Exact equality is intended: the values are handed over without scaling or rounding.
  for (std::size_t i = 0; i < spectrum.x.size(); ++i) {
    EXPECT_EQ(s->points[i].frequency, spectrum.x[i]);
    EXPECT_EQ(s->points[i].amplitude, spectrum.y[i]);
  }
  // fmax agrees with the listing's row.
  const auto listing = read_comparison_file_metadata(path);
  ASSERT_TRUE(listing.ok() && listing->has_value());
  // The waveform has no row, so the spectrum is at index 0 whatever its place in the file.
  ASSERT_EQ((*listing)->channels.size(), 1u);
  EXPECT_EQ(s->fmax, (*listing)->channels[0].fmax);
  EXPECT_EQ(s->df, 1.25);

  std::string upper = spectrum.id;
  upper[0] = 'C';
  // Three ways to miss: an id that exists but belongs to a waveform, one that differs in the case
  // of a letter, and an empty one. All get the same message, so a caller cannot tell a waveform
  // from an unknown id.
  for (const std::string& id : {time.id, upper, std::string()}) {
    EXPECT_EQ(spectrum_reply(read_comparison_spectrum(path, id)),
              "error: Spectrum channel '" + id + "' was not found in '" + path + "'.");
  }

  const std::string legacy = dir.write("old.FFT", testing::legacy_795m_bytes({}));
  EXPECT_TRUE(json_equal(R"({"channelId":"ch1","points":[[0,0.5],[25,1],[50,1.5],[75,2]],"fmax":75,"df":25})",
                         spectrum_reply(read_comparison_spectrum(legacy, "ch1"))));
}

TEST(ComparisonSpectrum, CrystalInstrumentsChannelsById) {
  testing::TempDir dir;
  testing::CiSubmatrix waveform;
  waveform.id = "t";
  waveform.signals = {{"Block(Ch1)", "Equidistant", "g", std::nullopt, {}, {1, 2, 3}}};
  testing::CiSubmatrix spectrum;
  spectrum.id = "a";
  // The lines lie at 10, 10.25 and 10.5. The NaN removes the middle point, but its frequency still
  // sets df to 0.25; the points that remain are 0.5 apart.
  spectrum.x_start = 10;
  spectrum.x_step = 0.25;
  spectrum.x_unit = "Hz";
  spectrum.signals = {
      {"APS(Ch1)", "Autopower Spectrum", "g", std::nullopt, {{"spectrum format", "Linear"}}, {0.5, kNaN, 1.5}}};
  testing::CiFixture f;
  f.submatrices = {waveform, spectrum};
  const std::string atfx = testing::write_ci_fixture(dir.path(), "m", f);
  EXPECT_TRUE(json_equal(R"({"channelId":"ci-2","points":[[10,0.5],[10.5,1.5]],"fmax":10.5,"df":0.25})",
                         spectrum_reply(read_comparison_spectrum(atfx, "ci-2"))));
  // The waveform is counted when ids are given out, so ci-1 exists in the file but cannot be
  // fetched as a spectrum.
  EXPECT_EQ(spectrum_reply(read_comparison_spectrum(atfx, "ci-1")),
            "error: Spectrum channel 'ci-1' was not found in '" + atfx + "'.");

  // Raw REC power values 4, 9, 0 at a step of 1.5 Hz.
  testing::RecFile rec;
  // Power becomes amplitude by the square root, giving 2, 3 and 0. The zero is finite and stays a
  // point.
  rec.blocks = {{9, 1, 0, 1.5, {4, 9, 0}}};
  const std::string raw = dir.write("r.rec", testing::rec_file_bytes(rec));
  EXPECT_TRUE(json_equal(R"({"channelId":"rec-9-1","points":[[0,2],[1.5,3],[3,0]],"fmax":3,"df":1.5})",
                         spectrum_reply(read_comparison_spectrum(raw, "rec-9-1"))));
}

TEST(ComparisonSpectrum, PlainSpectrumFiles) {
  testing::TempDir dir;
  // The line with "nan" is read but gives no point. Its frequency still counts, so df is 2 - 1 = 1
  // and not 4 - 1 = 3.
  const std::string text = "Frequency;Amplitude\n1;0.5\n2;nan\n4;2\n";
  const std::string expected = R"({"channelId":"ch1","points":[[1,0.5],[4,2]],"fmax":4,"df":1})";
  const std::string csv = dir.write("s.CSV", text);
  const std::string txt = dir.write("s.txt", text);
  EXPECT_TRUE(json_equal(expected, spectrum_reply(read_comparison_spectrum(csv, "ch1"))));
  EXPECT_TRUE(json_equal(expected, spectrum_reply(read_comparison_spectrum(txt, "ch1"))));

  const std::string rucd = dir.write("run.csv", testing::rucd_csv_text({}));
  const std::string empty = dir.write("empty.csv", "Frequency;Amplitude\n");
  // The id is checked before the content: a RUCD file answers "ch2" with the usual not-found
  // message, and just "ch1" gets the RUCD one. A CSV with nothing but a heading is an error here,
  // not null.
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{csv, "ch2"}, "Spectrum channel 'ch2' was not found in '" + csv + "'."},
      {{txt, "CH1"}, "Spectrum channel 'CH1' was not found in '" + txt + "'."},
      {{rucd, "ch1"}, "RUCD CSV does not contain a Compare spectrum."},
      {{rucd, "ch2"}, "Spectrum channel 'ch2' was not found in '" + rucd + "'."},
      {{empty, "ch1"}, "Spectrum channel 'ch1' contains no finite data points."},
  };
  for (const auto& [request, message] : cases) {
    EXPECT_EQ(spectrum_reply(read_comparison_spectrum(request.first, request.second)), "error: " + message)
        << request.first;
  }
}

TEST(ComparisonSpectrum, UnsupportedExtensionsAndReaderFailures) {
  testing::TempDir dir;
  dir.write("run.csv", testing::rucd_csv_text({}));
  const std::string wav = dir.write("run.wav", testing::Recording{}.bytes());  // a valid RUCD pair
  // The WAV is refused by its extension alone, although the listing accepts such a pair and
  // answers null. The other two files do not exist, which shows that nothing is opened first.
  const std::pair<std::string, std::string> cases[] = {
      {wav, "Unsupported comparison spectrum extension: .wav"},
      {dir.file("noext"), "Unsupported comparison spectrum extension: ."},
      {dir.file("a.Xls"), "Unsupported comparison spectrum extension: .xls"},
  };
  for (const auto& [path, message] : cases)
    EXPECT_EQ(spectrum_reply(read_comparison_spectrum(path, "ch1")), "error: " + message) << path;
}

}  // namespace
}  // namespace korvane::readers
