// Every reader and reader command given a path it cannot read (a missing file, a folder, a device,
// a pipe, a name with a NUL byte) fails with its own message, naming the system's reason; none
// blocks, reads without end or reports a success.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "core/job_control.h"
#include "fixtures/invoke.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wav_writer.h"
#include "readers/ci/atfx_document.h"
#include "readers/ci/ci_record.h"
#include "readers/ci/rec_reader.h"
#include "readers/comparison_metadata.h"
#include "readers/comparison_spectrum.h"
#include "readers/fft_csv.h"
#include "readers/legacy_795m_fft.h"
#include "readers/rucd.h"
#include "readers/rucd_csv.h"
#include "readers/rucd_wav.h"
#include "readers/txv/txv_parse.h"
#include "recorder/block_statistics.h"
#include "recorder/tacho_processing.h"
#include "recorder/wav_probe.h"
#include "recorder/wav_reader.h"

namespace korvane {
namespace {

// The test's switch turns a kind into a path. A kind added here needs its own case there: without
// one the path stays empty and the reader is given "". Failure output prints the kind as a number,
// Missing as 0 up to NulInName as 4.
enum class PathKind { Missing, Folder, Device, Pipe, NulInName };

// The message of a failed result; "(read)" for a success.
template <typename R>
std::string message_of(const R& r) {
  // No expected message equals the success marker, so a read that wrongly succeeds fails the
  // comparison and shows up by name.
  return r.ok() ? "(read)" : r.error();
}

// One row of the table: the reader to call, how to build its path, and the exact text it must give
// back.
struct Case {
  // Key into the test's map of readers, so the spelling must match there.
  const char* reader;
  // Left empty in the Device rows, because the device path is fixed and takes no extension.
  const char* extension;  // of the path given, which some readers go by
  PathKind kind;
  const char* message;  // {path} stands for the path given
};

// Readers with different signatures are wrapped as functions from a path to a message, so one
// table can drive them all. Each row builds its path, calls its reader by name and compares the
// whole message, not a part of it.
TEST(UnreadablePaths, EveryReaderNamesTheReason) {
  testing::TempDir dir;
  // A recording whose probe the block reader is given with a path it cannot read.
  testing::Recording recording;
  recording.channels = {std::vector<float>(64, 0.5f)};
  // The probe comes from a real, readable recording, so when read_wav_block fails below, the cause
  // is its path and not the probe. It is declared before the map because a wrapper there holds it
  // by reference.
  const auto probe = recorder::probe_wav_file(dir.write("probed.wav", recording.bytes()));
  // Must stop the test on failure, since the read_wav_block wrapper dereferences the probe without
  // a check.
  ASSERT_TRUE(probe.ok()) << probe.error();
  testing::Invoker invoker;
  const auto command = [&](const char* name) {
    // The invoker is shared by reference, while the name is copied: it is a parameter of the outer
    // lambda and is gone by the time the returned function runs.
    return [&invoker, name](const std::string& path) {
      const testing::Reply reply = invoker.invoke(name, testing::file_path_args(path));
      return reply.ok ? "(read)" : reply.text;
    };
  };

  using Read = std::function<std::string(const std::string&)>;
  // Arguments other than the path are fixed here to plain values, so rows differ only in the path.
  const std::map<std::string, Read> readers = {
      {"parse_txv_file",
       [](const std::string& p) {
         ::testing::internal::CaptureStderr();
         // Capture has to begin before the call, because the parser logs the path it is opening to
         // stderr. The check after it requires that line even when the open fails. Both sides are
         // std::string, so a path with a NUL byte is compared to its full length.
         const std::string message = message_of(readers::txv::parse_txv_file(p));
         EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[TXV parser fix10 2026-09-01] opening " + p + "\n");
         return message;
       }},
      {"probe_legacy_795m", [](const std::string& p) { return message_of(readers::probe_legacy_795m(p)); }},
      {"read_legacy_795m_fft", [](const std::string& p) { return message_of(readers::read_legacy_795m_fft(p)); }},
      {"read_fft_csv", [](const std::string& p) { return message_of(readers::read_fft_csv(p)); }},
      {"parse_rucd_wav", [](const std::string& p) { return message_of(readers::parse_rucd_wav(p)); }},
      {"parse_rucd_csv", [](const std::string& p) { return message_of(readers::parse_rucd_csv(p)); }},
      {"read_rucd", [](const std::string& p) { return message_of(readers::read_rucd(p)); }},
      {"read_atfx_document", [](const std::string& p) { return message_of(readers::ci::read_atfx_document(p)); }},
      {"read_ci_record", [](const std::string& p) { return message_of(readers::ci::read_ci_record(p)); }},
      {"read_raw_rec", [](const std::string& p) { return message_of(readers::ci::read_raw_rec(p)); }},
      {"read_comparison_file_metadata",
       [](const std::string& p) { return message_of(readers::read_comparison_file_metadata(p)); }},
      {"read_comparison_spectrum",
       [](const std::string& p) { return message_of(readers::read_comparison_spectrum(p, "ch1")); }},
      {"probe_wav_file", [](const std::string& p) { return message_of(recorder::probe_wav_file(p)); }},
      {"read_wav_block",
       [&](const std::string& p) {
         return message_of(recorder::read_wav_block(p, *probe, 0, 1, std::nullopt, false));
       }},
      {"read_tacho_rpm", [](const std::string& p) { return message_of(recorder::read_tacho_rpm(p, 1, true)); }},
      {"read_avd_block_statistics",
       [](const std::string& p) {
         bool sent = false;
         // Nothing in the test sets the cancel flag, so a cancellation cannot stand in for the
         // path error.
         recorder::StatisticsProgressContext context{make_cancel_flag(), ProgressThrottle::started_now(),
                                                     [&](std::string) -> Result<void> {
                                                       sent = true;
                                                       return {};
                                                     }};
         const std::string message = message_of(recorder::read_avd_block_statistics(p, 4096, 4096, 1, 0.0, context));
         // Progress reported for an unreadable path changes the message, which then matches no
         // row: the reader has to fail before it sends anything.
         return sent ? message + " (progress sent)" : message;
       }},
      {"command read_txv_fft", command("read_txv_fft")},
      {"command recorder_probe_wav", command("recorder_probe_wav")},
  };

  using enum PathKind;
  // A folder can be opened for reading on Linux and fails only at the first read, which is why
  // read_fft_csv gives its open message for a missing file but its row-reading message for a
  // folder. The table is a selection, not each reader with each kind.
  const Case cases[] = {
      {"parse_txv_file", ".fft", Missing, "Не може да се прочете файлът: No such file or directory (os error 2)"},
      {"parse_txv_file", ".fft", Folder, "Не може да се прочете файлът: Is a directory (os error 21)"},
      // An endless stream is not read without bound.
      {"parse_txv_file", "", Device, "Не може да се прочете файлът: File too large (os error 27)"},
      {"parse_txv_file", ".fft", NulInName, "Не може да се прочете файлът: file name contained an unexpected NUL byte"},
      {"probe_legacy_795m", ".fft", Missing, "Не може да се прочете файлът: No such file or directory (os error 2)"},
      {"probe_legacy_795m", ".fft", Folder, "Не може да се прочете файлът: Is a directory (os error 21)"},
      {"probe_legacy_795m", "", Device, "Не може да се прочете файлът: Invalid argument (os error 22)"},
      {"read_legacy_795m_fft", ".fft", Missing, "Не може да се прочете файлът: No such file or directory (os error 2)"},
      {"read_legacy_795m_fft", ".fft", Folder, "Не може да се прочете файлът: Is a directory (os error 21)"},
      {"read_fft_csv", ".csv", Missing, "Грешка при отваряне на файла: No such file or directory (os error 2)"},
      {"read_fft_csv", ".csv", Folder, "Грешка при четене на ред: Is a directory (os error 21)"},
      {"read_fft_csv", "", Device, "Грешка при отваряне на файла: Invalid argument (os error 22)"},
      {"read_fft_csv", ".csv", NulInName, "Грешка при отваряне на файла: file name contained an unexpected NUL byte"},
      {"parse_rucd_wav", ".wav", Missing, "Не може да се прочете RUCD WAV: No such file or directory (os error 2)"},
      {"parse_rucd_wav", ".wav", Folder, "Не може да се прочете RUCD WAV: Is a directory (os error 21)"},
      {"parse_rucd_wav", "", Device, "Не може да се прочете RUCD WAV: Invalid argument (os error 22)"},
      {"parse_rucd_csv", ".csv", Missing, "Не може да се прочете RUCD CSV: No such file or directory (os error 2)"},
      {"parse_rucd_csv", ".csv", Folder, "Не може да се прочете RUCD CSV: Is a directory (os error 21)"},
      {"parse_rucd_csv", "", Device, "Не може да се прочете RUCD CSV: Invalid argument (os error 22)"},
      {"read_rucd", ".csv", Missing, "Не е намерен RUCD CSV файл със същото основно име като '{path}'."},
      {"read_rucd", ".csv", Folder, "Не може да се прочете RUCD CSV: Is a directory (os error 21)"},
      {"read_atfx_document", ".atfx", Missing, "Could not read ATFX '{path}': No such file or directory (os error 2)"},
      {"read_atfx_document", ".atfx", Folder, "Could not read ATFX '{path}': Is a directory (os error 21)"},
      {"read_ci_record", ".rec", Missing, "Could not read REC '{path}': No such file or directory (os error 2)"},
      {"read_ci_record", ".rec", Folder, "Could not read REC '{path}': Is a directory (os error 21)"},
      // Something other than a regular file is refused without blocking.
      {"read_ci_record", ".rec", Pipe, "Could not read REC '{path}': Invalid argument (os error 22)"},
      {"read_raw_rec", ".rec", Missing, "Could not read REC '{path}': No such file or directory (os error 2)"},
      {"read_raw_rec", ".rec", Folder, "Could not read REC '{path}': Is a directory (os error 21)"},
      // The comparison loaders pass on the message of the reader for the extension.
      {"read_comparison_file_metadata", ".fft", Missing,
       "Не може да се прочете файлът: No such file or directory (os error 2)"},
      {"read_comparison_file_metadata", ".csv", Missing,
       "Грешка при отваряне на файла: No such file or directory (os error 2)"},
      {"read_comparison_spectrum", ".ATFX", Missing,
       "Could not read ATFX '{path}': No such file or directory (os error 2)"},
      {"read_comparison_spectrum", ".txt", Missing,
       "Грешка при отваряне на файла: No such file or directory (os error 2)"},
      {"read_comparison_spectrum", ".fft", Missing,
       "Не може да се прочете файлът: No such file or directory (os error 2)"},
      {"probe_wav_file", ".wav", Missing, "Cannot open WAV file: No such file or directory (os error 2)"},
      {"probe_wav_file", ".wav", Folder, "Is a directory (os error 21)"},
      {"read_wav_block", ".wav", Missing, "Cannot open WAV: No such file or directory (os error 2)"},
      {"read_tacho_rpm", ".wav", Missing, "Cannot open WAV file: No such file or directory (os error 2)"},
      {"read_tacho_rpm", ".wav", Folder, "Is a directory (os error 21)"},
      {"read_avd_block_statistics", ".wav", Missing, "Cannot open WAV file: No such file or directory (os error 2)"},
      {"read_avd_block_statistics", ".wav", Folder, "Is a directory (os error 21)"},
      // A probe failure is the reply unchanged.
      {"command read_txv_fft", ".fft", Missing, "Не може да се прочете файлът: No such file or directory (os error 2)"},
      {"command recorder_probe_wav", ".wav", Missing, "Cannot open WAV file: No such file or directory (os error 2)"},
  };
  // Made once, before the loop, as a second mkfifo on the same name would fail. Pipe rows must use
  // the extension .rec to reach it. No process opens the writing end, so a reader that did a plain
  // blocking open would hang the test here.
  ASSERT_EQ(::mkfifo(dir.file("pipe.rec").c_str(), 0600), 0);
  for (const Case& c : cases) {
    const std::string ext = c.extension;
    std::string path;
    switch (c.kind) {
      // Nothing creates a file with this name, whatever the extension.
      case Missing: path = dir.file("none" + ext); break;
      case Folder:
        path = dir.file("folder" + ext);
        // Several rows share an extension, such as .fft, and so the same folder;
        // create_directories accepts one that already exists.
        std::filesystem::create_directories(path);
        break;
      // Reading it never reaches an end, so a reader without a limit or a file type check would
      // not return.
      case Device: path = "/dev/zero"; break;
      case Pipe: path = dir.file("pipe" + ext); break;
      // The explicit length 3 keeps the NUL inside the string; built from the bare literal it
      // would stop at "a". With .fft the path is 7 bytes long.
      case NulInName: path = std::string("a\0b", 3) + ext; break;
    }
    std::string expected = c.message;
    // Replaces the first {path} only, 6 being the length of that marker. For read_raw_rec with
    // Missing, the quoted part becomes the temporary folder's none.rec. A message without the
    // marker is compared as written.
    if (const auto at = expected.find("{path}"); at != std::string::npos) expected.replace(at, 6, path);
    // Checked first because at() throws on an unknown name, which would hide which row is
    // misspelt.
    ASSERT_TRUE(readers.contains(c.reader)) << c.reader;
    // A mismatch is recorded and the loop goes on, so one run reports all failing rows.
    EXPECT_EQ(readers.at(c.reader)(path), expected) << c.reader << " " << static_cast<int>(c.kind) << " " << ext;
  }
}

}  // namespace
}  // namespace korvane
