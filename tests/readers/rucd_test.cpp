/*
 * Exercises the RUCD reader on small CSV and WAV files written to a temporary folder. The CSV
 * carries the measurement and can fail the read; the WAV with the same base name adds unit,
 * parameter and header metadata, and its problems become warnings. The tests go from finding the
 * pair, through warnings and errors, to the JSON reply of the read_rucd command. Messages are
 * compared as whole strings, so rewording one in the reader means changing it here too.
 */
#include "readers/rucd.h"

#include <dirent.h>

#include <gtest/gtest.h>

#include "fixtures/invoke.h"
#include "fixtures/json_equal.h"
#include "fixtures/rucd_csv_writer.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wav_writer.h"

namespace korvane::readers {
namespace {

using testing::FmtChunk;
using testing::KohChunk;
using testing::WavFile;

constexpr const char* kNoWavWarning =
    "Не е намерен companion .wav файл; Bode/Nyquist ще се покажат, но физичната единица не може да се потвърди от "
    "RUCD custom chunk.";

// Builds a small WAV whose data chunk holds 4 zero bytes per channel, one 32-bit sample each.
// Passing no koh_options leaves the koh_ chunk out altogether, which the reader treats differently
// from a chunk with options 0.
std::vector<std::uint8_t> wav(std::uint16_t channels, std::optional<std::uint16_t> koh_options,
                              std::uint16_t audio_format = 3) {
  FmtChunk f;
  f.channels = channels;
  f.audio_format = audio_format;
  WavFile file;
  file.fmt(f);
  if (koh_options) {
    KohChunk k;
    k.options = *koh_options;
    file.koh(k);
  }
  return file.data(std::vector<std::uint8_t>(4u * channels, 0)).bytes();
}

// The argument counts vibration channels, not columns: a RUCD table has 1 + 10 × channels columns,
// so table(2) is 21 wide.
std::string table(size_t channels) { return testing::rucd_csv_text({channels, 2}); }

TEST(Rucd, FindsBothCompanionsFromEitherPath) {
  testing::TempDir dir;
  const std::string csv = dir.write("Run7.csv", table(1));
  const std::string wav_path = dir.write("Run7.wav", wav(2, 0x0001));
  dir.write("Run7.txt", "notes");
  // The companion, an unrelated existing file and a bare stem that names no file must all lead to
  // the same pair, since the lookup depends on folder and base name.
  for (const std::string& given : {wav_path, csv, dir.file("Run7.txt"), dir.file("Run7")}) {
    const auto m = read_rucd(given);
    ASSERT_TRUE(m.ok()) << given << ": " << m.error();
    EXPECT_EQ(m->fileName, "Run7");
    EXPECT_EQ(m->csvPath, csv);
    EXPECT_EQ(m->wavPath, wav_path);
    // front() would be undefined on an empty vector, but the streamed part is evaluated when the
    // expectation fails, and then there is a warning to print.
    EXPECT_TRUE(m->warnings.empty()) << m->warnings.front();
  }
}

TEST(Rucd, ScansTheFolderIgnoringAsciiCase) {
  testing::TempDir dir;
  // This is the one match for run7 + csv. The names below differ from it by a further extension, a
  // longer stem and a non-ASCII letter.
  dir.write("RUN7.CSV", table(1));
  dir.write("Run7.csv.bak", table(1));
  dir.write("Run77.csv", table(1));
  dir.write("rün7.csv", table(1));  // only ASCII letters fold
  const std::string given = dir.write("run7.wav", wav(1, 0x0000));
  auto found = find_companion_file(given, "csv");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, dir.file("RUN7.CSV"));
  // The wanted extension is folded too, and the answer carries the spelling found on disk, not the
  // one asked for.
  EXPECT_EQ(find_companion_file(given, "WAV"), given);
  // Run77.csv is a prefix of this stem, which must not count as a match.
  EXPECT_FALSE(find_companion_file(dir.file("Run77x.wav"), "csv"));
  EXPECT_FALSE(find_companion_file(dir.file("RÜN7.wav"), "csv"));

  // Two matches: the first in the listing's order wins.
  testing::TempDir two;
  // These two names are separate files only on a case-sensitive file system, which this part of
  // the test needs.
  two.write("Run7.csv", table(1));
  two.write("run7.CSV", table(1));
  std::string first;
  // readdir promises no sorted order, so the expected winner is taken from the listing itself.
  // Nothing may be added to the folder between this scan and the lookup below.
  DIR* d = ::opendir(two.path().c_str());
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") {
      first = name;
      break;
    }
  }
  ::closedir(d);
  EXPECT_EQ(find_companion_file(two.file("RUN7.wav"), "csv"), two.file(first));
}

TEST(Rucd, WarningsAndUnitsFromTheWav) {
  // One row sets the CSV width and the WAV bytes, and the rest is what the reader must make of
  // them. metadata tells whether the WAV header could be parsed, which is separate from whether a
  // WAV was found.
  struct Case {
    const char* what;
    size_t csv_channels;
    std::optional<std::vector<std::uint8_t>> wav;  // none: no companion
    std::vector<std::string> warnings;
    const char* unit;
    const char* parameter;
    bool metadata;
  };
  // In the koh_ options a low byte of 01 sets the RPM flag, and the high byte picks the unit: 0
  // gives m/s², 1 mm/s, 2 µm, while 5 falls back to instrument units. The WAV should have the
  // CSV's channels plus one if the flag is set: 2 CSV channels with 0x0001 expect 3. The broken
  // WAV declares 100 data bytes but holds 8; its parse error turns into the warning.
  const Case cases[] = {
      {"no wav", 1, std::nullopt, {kNoWavWarning}, "instrument units", "Unknown", false},
      {"pcm",
       1,
       wav(2, 0x0001, 1),
       {"RUCD WAV audio_format=1 вместо очаквания IEEE Float (3)."},
       "m/s²",
       "Acceleration",
       true},
      {"rpm flag set, one channel short",
       2,
       wav(2, 0x0001),
       {"RUCD: CSV съдържа 2 вибрационни канала, а WAV има 2 канала (очаквани 3)."},
       "m/s²",
       "Acceleration",
       true},
      {"rpm flag set, channels match", 2, wav(3, 0x0101), {}, "mm/s", "Velocity", true},
      {"no koh_",
       2,
       wav(3, std::nullopt),
       {"RUCD: CSV съдържа 2 вибрационни канала, а WAV има 3 канала (очаквани 2)."},
       "instrument units",
       "Unknown",
       true},
      {"rpm flag clear",
       1,
       wav(1, 0x0200),
       {"RUCD WAV custom chunk не маркира последния канал като RPM/tachometer."},
       "µm",
       "Displacement",
       true},
      {"all three",
       3,
       wav(2, 0x0500, 1),
       {"RUCD WAV audio_format=1 вместо очаквания IEEE Float (3).",
        "RUCD WAV custom chunk не маркира последния канал като RPM/tachometer.",
        "RUCD: CSV съдържа 3 вибрационни канала, а WAV има 2 канала (очаквани 3)."},
       "instrument units",
       "Unknown",
       true},
      {"broken wav",
       1,
       WavFile().fmt(FmtChunk{}).data(std::vector<std::uint8_t>(8), 100).bytes(),
       {"RUCD WAV: chunk data излиза извън файла."},
       "instrument units",
       "Unknown",
       false},
  };
  for (const Case& c : cases) {
    // A fresh folder per case keeps the previous m.wav from being picked up by a case that wants
    // no companion.
    testing::TempDir dir;
    dir.write("m.csv", table(c.csv_channels));
    if (c.wav) dir.write("m.wav", *c.wav);
    const auto m = read_rucd(dir.file("m.csv"));
    ASSERT_TRUE(m.ok()) << c.what << ": " << m.error();
    // Comparing whole vectors fixes the order as well: audio format first, then the RPM flag, then
    // the channel count.
    EXPECT_EQ(m->warnings, c.warnings) << c.what;
    EXPECT_EQ(m->unit, c.unit) << c.what;
    EXPECT_EQ(m->parameter, c.parameter) << c.what;
    EXPECT_EQ(m->wavMetadata.has_value(), c.metadata) << c.what;
    // The path is reported even when the WAV is broken, so it can be present while wavMetadata is
    // empty.
    EXPECT_EQ(m->wavPath.has_value(), c.wav.has_value()) << c.what;
    EXPECT_EQ(m->channels.size(), c.csv_channels) << c.what;
  }
}

TEST(Rucd, OnlyTheCsvFailsTheRead) {
  testing::TempDir dir;
  // The folder is still empty here: the given file need not exist, and the message quotes the path
  // exactly as passed.
  auto m = read_rucd(dir.file("lonely.wav"));
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error(), "Не е намерен RUCD CSV файл със същото основно име като '" + dir.file("lonely.wav") + "'.");

  dir.write("spectrum.csv", "f;a\n10;0.5\n20;0.25\n");  // a plain spectrum: the page falls back on it
  m = read_rucd(dir.file("spectrum.csv"));
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error(), "Файлът не изглежда като RUCD CSV: 2 колони. Очаква се 1 + 10 × брой_канали.");

  dir.write("bad.csv", table(1) + "footer\n");
  // Four bytes are no valid WAV either, yet the error expected below is the CSV's, since a WAV
  // fault alone would give a warning.
  dir.write("bad.wav", "RIFF");
  m = read_rucd(dir.file("bad.wav"));
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error(), "RUCD CSV: нечислова стойност на ред 6 след началото на данните.");
}

TEST(Rucd, NameFallbackAndPathsThatAreNotText) {
  testing::TempDir dir;
  // The byte FF is not valid UTF-8. The file is still found by its raw bytes, but the stem cannot
  // serve as a name and becomes RUCD.
  dir.write("\xFF.csv", table(1));
  const auto m = read_rucd(dir.file("\xFF.wav"));
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->fileName, "RUCD");
  // EF BF BD is U+FFFD, the replacement character, so this csvPath is display text and no longer
  // opens the file.
  EXPECT_EQ(m->csvPath, dir.file("\xEF\xBF\xBD.csv"));
  const auto bare = load_rucd_measurement("/");
  ASSERT_FALSE(bare.ok());
  EXPECT_EQ(bare.error(), "Не е намерен RUCD CSV файл със същото основно име като '/'.");
}

TEST(Rucd, CommandReplyKeysInOrder) {
  testing::TempDir dir;
  // After the title line comes one row: rpm 1500, then overall amplitude and phase 1;2, then the
  // pairs for orders 1 to 4, ending with 9;10.
  dir.write("r.csv", "title\n1500;1;2;3;4;5;6;7;8;9;10\n");
  KohChunk koh;
  // 0x0101 is 257 in the reply and means RPM flag set with integrator mode 1, hence Velocity in
  // mm/s.
  koh.options = 0x0101;
  koh.version = 0x44;
  koh.high_pass_hz = 3;
  koh.low_pass_hz = 1000;
  FmtChunk f;
  f.channels = 2;
  f.sample_rate = 1000;
  // At 1000 Hz, 2 channels and 4 bytes per sample the byte rate is 8000, so 8000 data bytes last
  // exactly 1 second.
  dir.write("r.wav", WavFile().fmt(f).koh(koh).data(std::vector<std::uint8_t>(8000)).bytes());
  testing::Invoker invoker;
  // The path is pasted into the JSON unescaped, so the temporary folder's path must contain no
  // quote or backslash.
  const auto reply = invoker.invoke("read_rucd", R"({"filePath":")" + dir.file("r.wav") + R"("})");
  ASSERT_TRUE(reply.ok) << reply.text;
  EXPECT_TRUE(testing::json_equal(
      R"({"fileName":"r","csvPath":")" + dir.file("r.csv") + R"(","wavPath":")" + dir.file("r.wav") +
          R"(","rpm":[1500],"channels":[{"id":"ch1","name":"Channel 1","overall":{"amplitude":[1],"phase":[2]},)"
          R"("orders":[{"order":1,"amplitude":[3],"phase":[4]},{"order":2,"amplitude":[5],"phase":[6]},)"
          R"({"order":3,"amplitude":[7],"phase":[8]},{"order":4,"amplitude":[9],"phase":[10]}]}],)"
          R"("amplitudeType":"Peak","parameter":"Velocity","unit":"mm/s","wavMetadata":{"audioFormat":3,)"
          R"("numChannels":2,"sampleRate":1000,"bitDepth":32,"byteRate":8000,"dataBytes":8000,"durationSeconds":1,)"
          R"("customVersion":68,"opts1":257,"addRpm":true,"integratorMode":1,"hpfHz":3,"lpfHz":1000},"warnings":[]})",
      reply.text));
  // The command gives the record's series up as it writes them; the text is the same.
  EXPECT_EQ(rucd_measurement_json(*load_rucd_measurement(dir.file("r.wav"))), reply.text);

  // There is no title line this time: a purely numeric first row must be taken as data.
  dir.write("n.csv", "1;2;3;4;5;6;7;8;9;10;11\n");
  const auto no_wav = invoker.invoke("read_rucd", R"({"filePath":")" + dir.file("n.csv") + R"("})");
  ASSERT_TRUE(no_wav.ok) << no_wav.text;
  // Without a WAV both keys are left out of the reply, not written as null.
  EXPECT_EQ(no_wav.text.find("wavPath"), std::string::npos);
  EXPECT_EQ(no_wav.text.find("wavMetadata"), std::string::npos);
  EXPECT_NE(no_wav.text.find(R"("unit":"instrument units","warnings":[")"), std::string::npos);
}

}  // namespace
}  // namespace korvane::readers
