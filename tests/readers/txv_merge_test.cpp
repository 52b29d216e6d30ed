/*
 * Checks that reading one file also gathers the other files of the same measurement in its folder
 * and joins their channels. Tests write small sets of files sharing one serial number and time
 * into a temporary folder, open one of them, and compare the merged channels, name, metadata and
 * warnings. The number of files read in full is taken from the log on stderr, which shows whether
 * a file was dismissed by the quick probe or by the later full read. Further tests cover files
 * that must be left out, the chosen file reached under a second name, and the key that picks the
 * base file.
 */
#include "readers/txv/txv_merge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

#include "fixtures/temp_dir.h"
#include "fixtures/txv_writer.h"
#include "readers/txv/txv_header.h"

namespace korvane::readers::txv {
namespace {

using korvane::testing::TempDir;
using korvane::testing::TxvFileSpec;
using korvane::testing::TxvNamedFile;

constexpr std::uint32_t kSerial = 4711;
// The default time is 2020-06-18 02:40:30, the text that the rejection messages further down
// contain.
const korvane::testing::TxvPackedTime kTime = korvane::testing::pack_txv_time({});

TxvFileSpec spectra(std::vector<unsigned> channels) { return korvane::testing::txv_channels_spec(std::move(channels)); }
TxvFileSpec waveforms(std::vector<unsigned> channels) {
  return korvane::testing::txv_channels_spec(std::move(channels), true);
}
// A spectrum and a time waveform of one physical channel.
TxvFileSpec spectrum_and_waveform(unsigned channel) {
  TxvFileSpec s = spectra({channel, channel});
  s.configurations[1].msrfunc = 0;
  // The waveform uses configuration 1, which the line above turned into a time function. The last
  // argument counts channels from 0, so channel 2 is passed as 1.
  s.buffers[1] = korvane::testing::txv_float32_buffer(korvane::testing::txv_sine(s.samples(), 1, 2), 1,
                                                      static_cast<std::uint16_t>(channel - 1));
  return s;
}

// Stamps the shared serial number and time on every file, so a set written here belongs together
// by content. The paths come back in the order given, which is why tests can open paths[0] or
// paths[1] by position.
std::vector<std::string> write_set(const TempDir& dir, std::vector<TxvNamedFile> files) {
  return korvane::testing::write_txv_set(dir.path(), kSerial, kTime, std::move(files));
}

// Reads through the merge and counts the files read in full (one "opening" line each).
struct Read {
  Result<Measurement> m;
  int opened;
};
Read read(const std::string& path) {
  ::testing::internal::CaptureStderr();
  // The capture must be ended right after the call. Otherwise later output, including failure
  // messages, would go into the captured text as well.
  Result<Measurement> m = read_txv_with_companions(path);
  const std::string err = ::testing::internal::GetCapturedStderr();
  int opened = 0;
  // Advancing by one past each match keeps find from returning the same position again. The count
  // depends on the wording of the log line, so changing that message breaks the tests that check
  // it.
  for (std::size_t at = 0; (at = err.find("] opening ", at)) != std::string::npos; ++at) ++opened;
  return {std::move(m), opened};
}

std::vector<std::string> ids(const Measurement& m) {
  std::vector<std::string> out;
  for (const auto& c : m.channels) out.push_back(c.id);
  return out;
}

TEST(TxvMerge, MergesFilesOfOneMeasurementFoundByContent) {
  TempDir dir;
  // The second file lists channel 3 before 2, so the sorted result puts its data2 ahead of its
  // data1. Plain concatenation would not pass.
  const auto paths = write_set(dir, {{"Pump-01_A.fft", spectra({1})}, {"Pump-01_B.fft", spectra({3, 2})}});
  TxvFileSpec other = spectra({4});
  other.serialNumber = 999;
  korvane::testing::write_txv_file(dir.path() / "other.fft", other);
  TxvFileSpec other_time = spectra({4});
  // Flips the lowest bit of the seconds, 30 to 31. One second of difference is enough to make it
  // another measurement.
  other_time.time.time ^= 1;
  korvane::testing::write_txv_file(dir.path() / "later.fft", other_time);
  // Carries the matching identity, so its extension alone keeps it out.
  korvane::testing::write_txv_file(dir.path() / "same-content.txt", spectra({4}));
  // 600 bytes are more than the probe reads, so this file is refused for its content and not for
  // being short.
  dir.write("random.fft", std::string(600, 'x'));
  std::filesystem::create_directory(dir.path() / "folder.fft");

  const auto r = read(paths[0]);
  ASSERT_TRUE(r.m.ok()) << r.m.error();
  // Two full reads mean that the other entries were dismissed beforehand, by name, type or quick
  // probe.
  EXPECT_EQ(r.opened, 2);
  const Measurement& m = *r.m;
  EXPECT_EQ(m.fileName, "Pump-01.fft");
  EXPECT_EQ(ids(m), (std::vector<std::string>{"ch1-spectrum-data1", "ch2-spectrum-data2", "ch3-spectrum-data1"}));
  EXPECT_TRUE(m.warnings.empty());
  EXPECT_EQ(m.metadata.at("combinedMeasurement"), "true");
  EXPECT_EQ(m.metadata.at("contentBasedMerge"), "true");
  EXPECT_EQ(m.metadata.at("sourceFileCount"), "2");
  EXPECT_EQ(m.metadata.at("sourceFiles"), "Pump-01_A.fft | Pump-01_B.fft");
  EXPECT_EQ(m.metadata.at("combinedPhysicalChannels"), "1, 2, 3");
  EXPECT_EQ(m.metadata.at("combinedSignalTypes"), "spectrum");
  EXPECT_EQ(m.metadata.at("serialNumber"), "4711");  // the base's own metadata stays

  // Opened through the other file, the result is the same.
  const auto again = read(paths[1]);
  ASSERT_TRUE(again.m.ok());
  EXPECT_EQ(ids(*again.m), ids(m));
  EXPECT_EQ(again.m->metadata, m.metadata);
}

// The name is the common start of the file stems with trailing separators removed: "M._a" and
// "M._b" share "M._", which leaves "M". When nothing remains, the base file's own name is used.
// The last row compares the stems "x.y" and "x.y.fft", so only the final extension is taken off.
TEST(TxvMerge, NameOfTheMergedMeasurement) {
  struct Case {
    std::string a, b, name;
  };
  const Case cases[] = {
      {"Pump-01_A.fft", "Pump-01_B.fft", "Pump-01.fft"},
      {"A1.fft", "B1.fft", "A1.fft"},  // no common prefix: the base's name
      {"Run-7-x.FFT", "Run-7-y.fft", "Run-7.fft"},
      {"Run 7 x.fft", "Run 7 y.fft", "Run 7.fft"},
      {"M._a.fft", "M._b.fft", "M.fft"},
      {" _a.fft", " _b.fft", "A1.fft"},
      {"Помпа-А.fft", "Помпа-Б.fft", "Помпа.fft"},  // whole characters, though А and Б share a first byte
      {"x.y.fft", "x.y.fft.fft", "x.y.fft"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto paths = write_set(dir, {{c.a, spectra({1})}, {c.b, spectra({2})}});
    // Opened through the second file, yet the base is the first, because channel 1 comes before
    // channel 2.
    const auto r = read(paths[1]);
    ASSERT_TRUE(r.m.ok()) << r.m.error();
    // "A1.fft" in the table stands for the base's own name. That is how the " _a.fft" row, whose
    // prefix trims to nothing, expects its first file's name.
    EXPECT_EQ(r.m->fileName, c.name == "A1.fft" ? c.a : c.name) << c.a << " + " << c.b;
  }
}

// The kind of content outranks both the channel number and the file that was opened. The waveform
// file has channel 1 and is the one chosen, but the spectrum file still becomes the base.
// Different prefixes and footers give each file a warning of its own, so the origin of every
// warning can be told.
TEST(TxvMerge, SpectrumFileBecomesTheBase) {
  TempDir dir;
  TxvFileSpec time_file = waveforms({1});
  time_file.footer.assign(3, 0);
  TxvFileSpec spectrum_file = spectra({2});
  spectrum_file.prefix.assign(4, 0);
  const auto paths = write_set(dir, {{"a-time.fft", time_file}, {"b-desc.fft", spectrum_file}});
  const auto r = read(paths[0]);
  ASSERT_TRUE(r.m.ok()) << r.m.error();
  const Measurement& m = *r.m;
  EXPECT_EQ(m.metadata.at("headerOffset"), "4");  // the spectrum file's metadata
  EXPECT_FALSE(m.metadata.contains("timeStep_s"));
  EXPECT_EQ(m.fileName, "b-desc.fft");  // stems "b-desc" and "a-time" share nothing
  // The base's warnings stay as they are, while those of the other file get its name in front.
  EXPECT_EQ(m.warnings, (std::vector<std::string>{
                            "TXV header е открит на offset 4 вместо 0; пред него има 4 bytes wrapper/prefix.",
                            "a-time.fft: След крайния CRC/очаквания data край има още 3 bytes. Те са запазени като "
                            "неизвестен TXV footer и не влияят на спектрите.",
                        }));
  // Channels are ordered the other way round from files: time comes before spectrum here, although
  // the spectrum file is the base.
  EXPECT_EQ(ids(m), (std::vector<std::string>{"ch1-time-data1", "ch2-spectrum-data1"}));
  EXPECT_EQ(m.metadata.at("sourceFiles"), "a-time.fft | b-desc.fft");
  EXPECT_EQ(m.metadata.at("combinedSignalTypes"), "spectrum, time");
}

// The base is m-1, whose smallest channel is 1, although m-2 is opened. Footers of 1 and 2 bytes
// make the two files' own warnings distinguishable.
TEST(TxvMerge, DuplicateChannelsAndFailedCompanionsGiveWarningsInOrder) {
  TempDir dir;
  TxvFileSpec base = spectra({1, 2});
  base.footer.assign(1, 0);
  TxvFileSpec second = spectrum_and_waveform(2);
  second.footer.assign(2, 0);
  TxvFileSpec broken = spectra({3});
  broken.declared1 = 9000;  // the quick probe accepts it; the full read finds no header
  const auto paths = write_set(dir, {{"m-1.fft", base}, {"m-2.fft", second}, {"m-0-broken.fft", broken}});
  const auto r = read(paths[1]);
  ASSERT_TRUE(r.m.ok()) << r.m.error();
  // The count includes the broken file, since its full read is started before it fails.
  EXPECT_EQ(r.opened, 3);
  const Measurement& m = *r.m;
  const std::string footer = " Те са запазени като неизвестен TXV footer и не влияят на спектрите.";
  // The order is the base's own warnings, the companion's own, the skipped duplicate, and last the
  // file that failed. The broken file sorts first by name, so the order is not that of the names.
  EXPECT_EQ(m.warnings, (std::vector<std::string>{
                            "След крайния CRC/очаквания data край има още 1 bytes." + footer,
                            "m-2.fft: След крайния CRC/очаквания data край има още 2 bytes." + footer,
                            "Дублиран spectrum за Channel 2 е пропуснат при обединяване на m-2.fft.",
                            "Свързаният по съдържание файл m-0-broken.fft не можа да бъде прочетен и е пропуснат: " +
                                std::string(kNoHeaderError),
                        }));
  // A duplicate is the same signal type on the same physical channel. The waveform of channel 2
  // therefore stays, while the second spectrum of channel 2 is dropped.
  EXPECT_EQ(ids(m), (std::vector<std::string>{"ch2-time-data2", "ch1-spectrum-data1", "ch2-spectrum-data2"}));
  // The file that could not be read is not counted as a source, nor does its channel 3 appear
  // below.
  EXPECT_EQ(m.metadata.at("sourceFileCount"), "2");
  EXPECT_EQ(m.metadata.at("combinedPhysicalChannels"), "1, 2");
  EXPECT_EQ(m.fileName, "m.fft");
}

// The quick probe and the full read can settle on different headers in one file, so identity has
// to be compared again after the full read. These companions pass the probe and then turn out to
// carry another serial number, or one of 0, which gives no identity.
TEST(TxvMerge, CompanionRejectedAfterItsFullRead) {
  struct Case {
    const char* what;
    std::uint32_t inner_serial;
    std::string reason;
  };
  const Case cases[] = {
      {"another identity", 99,
       "content identity differs: 2020-06-18 02:40:30 / serial 4711 vs 2020-06-18 02:40:30 / serial 99"},
      {"no identity", 0, "candidate measurement has no reliable content identity"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    TxvFileSpec chosen = spectra({1});
    chosen.footer.assign(5, 0);
    const auto paths = write_set(dir, {{"a.fft", chosen}});
    TxvFileSpec inner = spectra({2});
    inner.extendedMapping = false;  // the quick probe then takes the outer header with the chosen identity
    inner.serialNumber = c.inner_serial;
    // The outer header carries the chosen file's identity and scores 30 in the probe against 28
    // for the inner one. The full read takes the inner header and with it the inner serial number.
    dir.write("b.fft", korvane::testing::build_txv_overlapping(inner, kSerial, kTime));
    const auto r = read(paths[0]);
    ASSERT_TRUE(r.m.ok()) << r.m.error();
    EXPECT_EQ(r.opened, 2) << c.what;
    // The chosen file alone with the merge warning appended: no merge keys.
    EXPECT_EQ(r.m->warnings.size(), 2u) << c.what;
    // The first of the two warnings is the chosen file's own, about its 5-byte footer, and it must
    // survive the failed merge.
    EXPECT_EQ(r.m->warnings.back(),
              "Файлът b.fft беше открит като възможна част на измерването, но след пълното "
              "прочитане не е обединен: " +
                  c.reason + ".")
        << c.what;
    EXPECT_FALSE(r.m->metadata.contains("combinedMeasurement")) << c.what;
    EXPECT_EQ(r.m->fileName, "a.fft");
  }
}

// Serial number 0 and a packed date with month 0 each leave the chosen file without an identity.
// Both files of a pair share the same unusable values, so a plain comparison of the raw fields
// would wrongly match them.
TEST(TxvMerge, WithoutAnIdentityTheFolderIsNotLookedAt) {
  struct Case {
    std::uint32_t serial;
    korvane::testing::TxvPackedTime time;
  };
  for (const Case c : {Case{0, kTime}, Case{kSerial, {0, 0}}}) {
    TempDir dir;
    const auto paths = korvane::testing::write_txv_set(dir.path(), c.serial, c.time,
                                                       {{"a.fft", spectra({1})}, {"b.fft", spectra({2})}});
    const auto r = read(paths[0]);
    ASSERT_TRUE(r.m.ok()) << r.m.error();
    EXPECT_EQ(r.opened, 1);
    EXPECT_EQ(ids(*r.m), std::vector<std::string>{"ch1-spectrum-data1"});
    EXPECT_FALSE(r.m->metadata.contains("combinedMeasurement"));
  }
}

TEST(TxvMerge, CompanionsOfEitherByteOrderAndAnyLetterCase) {
  TempDir dir;
  TxvFileSpec big = spectra({2});
  big.byteOrder = korvane::testing::TxvByteOrder::big;
  // Every file here has the same identity, so names decide. "a.FfT" is accepted whatever its
  // letter case, while "c.fftx", "d.ff" and the bare ".fft" are passed over. If one of those were
  // taken, channel 3 would show up in the result.
  const auto paths = write_set(dir, {{"b.fft", spectra({1})},
                                     {"a.FfT", big},
                                     {"c.fftx", spectra({3})},
                                     {".fft", spectra({3})},
                                     {"d.ff", spectra({3})}});
  const auto r = read(paths[0]);
  ASSERT_TRUE(r.m.ok()) << r.m.error();
  EXPECT_EQ(ids(*r.m), (std::vector<std::string>{"ch1-spectrum-data1", "ch2-spectrum-data1"}));
  EXPECT_EQ(r.m->metadata.at("sourceFiles"), "a.FfT | b.fft");  // byte order of the names
  EXPECT_EQ(r.m->fileName, "b.fft");
  EXPECT_EQ(r.m->warnings, std::vector<std::string>{"a.FfT: Файлът е разпознат като Big-endian TXV вариант."});
}

TEST(TxvMerge, EntriesThatAreNoRegularFilesArePassedOver) {
  TempDir dir;
  const auto paths = write_set(dir, {{"a.fft", spectra({1})}, {"b.fft", spectra({2})}});
  ASSERT_EQ(::mkfifo(dir.file("pipe.fft").c_str(), 0600), 0);  // opening it would block
  // The link's target does not exist, so looking up its type fails. Such an entry must be skipped
  // without a warning.
  std::filesystem::create_symlink(dir.file("nowhere"), dir.path() / "broken.fft");
  const auto r = read(paths[0]);
  ASSERT_TRUE(r.m.ok()) << r.m.error();
  EXPECT_EQ(r.opened, 2);
  EXPECT_EQ(r.m->metadata.at("sourceFiles"), "a.fft | b.fft");
  EXPECT_TRUE(r.m->warnings.empty());
}

// The chosen file never merges with itself: not through another spelling of its path, nor a link.
TEST(TxvMerge, ChosenFileNeverMergesWithItself) {
  struct Case {
    const char* what;
    void (*make)(const TempDir& dir, const std::string& chosen);
    // Set when the file is opened by bare name from inside its folder. The path then has no folder
    // part, and the folder to search must still be found.
    bool relative;
  };
  const Case cases[] = {
      {"bare name in the current folder", [](const TempDir&, const std::string&) {}, true},
      {"hard link",
       [](const TempDir& d, const std::string& p) { ASSERT_EQ(::link(p.c_str(), d.file("hard.fft").c_str()), 0); },
       false},
      {"symbolic link",
       [](const TempDir& d, const std::string& p) { std::filesystem::create_symlink(p, d.path() / "soft.fft"); },
       false},
      {"relative symbolic link",
       [](const TempDir& d, const std::string&) {
         // A relative target is resolved from the link's own folder, not from the current one,
         // which is elsewhere in this case.
         std::filesystem::create_symlink("./chosen.fft", d.path() / "soft.fft");
       },
       false},
  };
  // The current folder belongs to the whole process, so it is remembered here and put back after
  // each read.
  const auto cwd = std::filesystem::current_path();
  for (const auto& c : cases) {
    for (bool with_companion : {false, true}) {
      TempDir dir;
      std::vector<TxvNamedFile> files{{"chosen.fft", spectra({1})}};
      if (with_companion) files.push_back({"other.fft", spectra({2})});
      const auto paths = write_set(dir, files);
      c.make(dir, paths[0]);
      std::string path = paths[0];
      if (c.relative) {
        std::filesystem::current_path(dir.path());
        path = "chosen.fft";
      }
      const auto r = read(path);
      // Restored before the ASSERT, which may return early, and before the temporary folder that
      // may be current is removed.
      std::filesystem::current_path(cwd);
      ASSERT_TRUE(r.m.ok()) << r.m.error();
      SCOPED_TRACE(std::string(c.what) + (with_companion ? ", with a companion" : ""));
      // A file merged with itself would raise the count by one, and its repeated spectrum would be
      // expected to leave a duplicate warning.
      EXPECT_EQ(r.opened, with_companion ? 2 : 1);
      EXPECT_TRUE(r.m->warnings.empty());
      if (with_companion) {
        EXPECT_EQ(ids(*r.m), (std::vector<std::string>{"ch1-spectrum-data1", "ch2-spectrum-data1"}));
        EXPECT_EQ(r.m->metadata.at("sourceFiles"), "chosen.fft | other.fft");
      } else {
        EXPECT_EQ(ids(*r.m), std::vector<std::string>{"ch1-spectrum-data1"});
        EXPECT_FALSE(r.m->metadata.contains("combinedMeasurement"));
      }
    }
  }
}

// A folder that cannot be listed does not make the read fail: the chosen file is returned alone.
TEST(TxvMerge, FolderThatCannotBeListed) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
  TempDir dir;
  const auto paths = write_set(dir, {{"a.fft", spectra({1})}, {"b.fft", spectra({2})}});
  // Mode 0300 leaves the owner write and search permission, so files can be opened by name but not
  // enumerated.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0300), 0);  // files open, the folder cannot be read
  // Permissions are given back straight after this read and before any ASSERT, so that the
  // temporary folder can be cleaned up even when the test fails.
  const auto r = read(paths[0]);
  ::chmod(dir.path().c_str(), 0700);
  ASSERT_TRUE(r.m.ok()) << r.m.error();
  EXPECT_EQ(ids(*r.m), std::vector<std::string>{"ch1-spectrum-data1"});
}

// Kind 0 is a file with at least one spectrum, 1 one with time data but no spectrum, and 2
// anything else, including no channels. Type names are case-sensitive, so "Time" counts as kind 2.
TEST(TxvMerge, OrderKeyOfMergedFiles) {
  const auto key = [](std::vector<std::pair<std::string, std::optional<std::string>>> channels) {
    Measurement m;
    for (auto& [type, physical] : channels) {
      MeasurementChannel c;
      c.dataType = type;
      if (physical) c.metadata["physicalChannel"] = *physical;
      m.channels.push_back(c);
    }
    return measurement_order_key(m);
  };
  const auto spectrum3 = key({{"time", "1"}, {"spectrum", "3"}});
  EXPECT_EQ(spectrum3.kind, 0);
  // The smallest number is taken over all channels, so the time channel 1 counts although the
  // spectrum made the kind.
  EXPECT_EQ(spectrum3.smallestPhysicalChannel, 1u);
  EXPECT_EQ(key({{"time", "2"}}).kind, 1);
  EXPECT_EQ(key({{"Time", "2"}}).kind, 2);
  EXPECT_EQ(key({}).kind, 2);
  EXPECT_EQ(key({}).smallestPhysicalChannel, std::nullopt);
  // Kind is compared before the number, so a spectrum of channel 9 precedes time data of channel
  // 1.
  EXPECT_TRUE(compare_order_keys(key({{"spectrum", "9"}}), key({{"time", "1"}})) < 0);
  EXPECT_TRUE(compare_order_keys(key({{"spectrum", "2"}}), key({{"spectrum", std::nullopt}})) < 0);
  // "0" is no valid channel number, so this key equals that of a channel without one.
  EXPECT_TRUE(compare_order_keys(key({{"spectrum", std::nullopt}}), key({{"spectrum", "0"}})) == 0);
}

}  // namespace
}  // namespace korvane::readers::txv
