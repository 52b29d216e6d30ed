/*
 * Checks how a measurement is identified by its time and serial number, the pair used to recognise
 * files that belong together. The identity is obtained in two ways: from the metadata of a fully
 * read measurement, and by a quick probe of a file's first bytes. The probe is tested on byte
 * spans cut from built files and then on real paths, including a pipe that delivers its data in
 * pieces. A yes-or-no test for one given identity is held to the same answers as the probe.
 */
#include "readers/txv/txv_identity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <functional>
#include <thread>

#include "fixtures/temp_dir.h"
#include "fixtures/txv_writer.h"

namespace korvane::readers::txv {
namespace {

using korvane::testing::TxvFileSpec;

// Both parts are needed, and they are treated differently. The time is trimmed, Unicode spaces
// included, and must not end up empty, but its format is not checked ("t" passes). The serial
// number is taken strictly: digits with an optional plus, no spaces, from 1 to 4294967295. One
// more than that is refused rather than wrapped to 0.
TEST(TxvIdentity, FromMeasurementMetadata) {
  struct Case {
    std::optional<std::string> time, serial;
    std::optional<ContentIdentity> identity;
  };
  const Case cases[] = {
      {"2020-06-18 02:40:30", "1234", ContentIdentity{"2020-06-18 02:40:30", 1234}},
      {"\u00a0 2020-06-18 02:40:30\t ", "+1234", ContentIdentity{"2020-06-18 02:40:30", 1234}},
      {"t", "4294967295", ContentIdentity{"t", 4294967295u}},
      {"t", "4294967296", std::nullopt},
      {"t", " 1234", std::nullopt},
      {"t", "1234 ", std::nullopt},
      {"t", "-1", std::nullopt},
      {"t", "+", std::nullopt},
      {"t", "0", std::nullopt},
      {" \u2003", "1234", std::nullopt},
      {std::nullopt, "1234", std::nullopt},
      {"t", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    Measurement m;
    // An empty optional leaves the key out altogether, which is a different input from an empty
    // string.
    if (c.time) m.metadata["measurementTime"] = *c.time;
    if (c.serial) m.metadata["serialNumber"] = *c.serial;
    EXPECT_EQ(read_content_identity(m), c.identity) << c.time.value_or("-") << " / " << c.serial.value_or("-");
  }
}

// The probe is looser than the full scan about sizes but stricter elsewhere. Configuration byte 4
// and amplitude mode 4 merely cost the full scan 1 and 2 points, yet here they yield no identity.
// The packed time 0xFFFF fails because its minute and second fields both hold 63.
TEST(TxvIdentity, QuickProbeOfTheFirstBytes) {
  const ContentIdentity expected{"2020-06-18 02:40:30", 4711};
  struct Case {
    const char* what;
    std::function<void(TxvFileSpec&)> change;
    bool found;
  };
  const Case cases[] = {
      {"plain", [](TxvFileSpec&) {}, true},
      {"big-endian", [](TxvFileSpec& s) { s.byteOrder = korvane::testing::TxvByteOrder::big; }, true},
      {"C911 with a 64-byte prefix",
       [](TxvFileSpec& s) {
         s.c911 = true;
         s.prefix.assign(64, 1);
       },
       true},
      // The probe does not look at sizes: declared sizes past the end still give the identity.
      {"sizes past the end", [](TxvFileSpec& s) { s.declared1 = 9000; }, true},
      {"serial number 0", [](TxvFileSpec& s) { s.serialNumber = 0; }, false},
      {"invalid packed time", [](TxvFileSpec& s) { s.time.time = 0xFFFF; }, false},
      {"configuration byte 4", [](TxvFileSpec& s) { s.buffers[0].configuration = 4; }, false},
      {"amplitude mode 4", [](TxvFileSpec& s) { s.configurations[2].amplitudeMode = 4; }, false},
      {"pwr2 25", [](TxvFileSpec& s) { s.pwr2 = 25; }, false},
      {"prefix of 65 bytes", [](TxvFileSpec& s) { s.prefix.assign(65, 0); }, false},
  };
  for (const auto& c : cases) {
    TxvFileSpec desc = korvane::testing::txv_spectrum_spec();
    c.change(desc);
    const auto bytes = build_txv_file(desc);
    // The built file may be shorter than the probe length, and first() with a count beyond the
    // span's size is undefined, hence the minimum.
    const auto head = std::span(bytes).first(std::min<std::size_t>(bytes.size(), kCompanionProbeBytes));
    const auto id = companion_identity_from_head(head);
    EXPECT_EQ(id.has_value(), c.found) << c.what;
    if (id && c.found) {
      EXPECT_EQ(*id, expected) << c.what;
    }
    // The folder scan's test agrees with the probe, for this identity and for near misses.
    EXPECT_EQ(head_shows_identity(head, expected), id == expected) << c.what;
    // Both near misses differ from the expected identity in one part: serial 4712 instead of 4711,
    // and second 39 instead of 30. A test that compared just one of the parts would accept one of
    // them.
    ContentIdentity other_serial = expected, other_time = expected;
    other_serial.serialNumber += 1;
    other_time.measurementTime.back() = '9';
    EXPECT_FALSE(head_shows_identity(head, other_serial) || head_shows_identity(head, other_time)) << c.what;
  }
  // Fewer than 248 bytes give nothing.
  const auto bytes = build_txv_file(korvane::testing::txv_spectrum_spec());
  // 248 is the 10-byte header plus the 238-byte parameter block, so 247 bytes cut the last
  // parameter byte off.
  EXPECT_FALSE(companion_identity_from_head(std::span(bytes).first(247)));
  EXPECT_TRUE(companion_identity_from_head(std::span(bytes).first(248)));
}

TEST(TxvIdentity, ProbeTakesTheBestScoringCandidate) {
  // Two overlapping headers: at offset 0 (score 30, serial 5) and at 20 (serial 99, 28 or with the
  // marker 36). Only a strictly higher score replaces the first.
  for (bool marker : {false, true}) {
    TxvFileSpec inner = korvane::testing::txv_spectrum_spec();
    inner.serialNumber = 99;
    inner.extendedMapping = marker;
    const auto bytes = korvane::testing::build_txv_overlapping(inner, 5, inner.time);
    const auto id = companion_identity_from_head(std::span(bytes).first(kCompanionProbeBytes));
    ASSERT_TRUE(id.has_value());
    // Without the marker 28 does not beat 30, so serial 5 stays. The marker adds 8, and 36
    // replaces it with serial 99.
    EXPECT_EQ(id->serialNumber, marker ? 99u : 5u);
  }
}

TEST(TxvIdentity, ProbeReadsPastAShortRead) {
  // A pipe delivers the first 100 bytes at once and the rest later: the probe still sees 512 bytes.
  korvane::testing::TempDir dir;
  const std::string fifo = dir.file("slow.fft");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading and writing does not wait for a peer on Linux, whereas a
  // non-blocking write-only open fails while there is no reader. Holding this end open also means
  // the probe sees no end of file, so it must stop by itself once it has enough bytes.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  TxvFileSpec desc = korvane::testing::txv_spectrum_spec();
  const auto bytes = build_txv_file(desc);
  ASSERT_EQ(::write(writer, bytes.data(), 100), 100);
  std::thread rest([&] {
    // The pause lets the probe's first read return with 100 bytes. The remaining 550 of the file's
    // 650 bytes follow later, enough to fill the 512.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    (void)!::write(writer, bytes.data() + 100, bytes.size() - 100);
  });
  const auto id = probe_companion_identity(fifo);
  // The thread uses the descriptor and the byte vector by reference, so it must finish before the
  // descriptor is closed. The join also precedes the ASSERT, since returning with a joinable
  // thread would terminate the program.
  rest.join();
  ::close(writer);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->serialNumber, 4711u);
}

TEST(TxvIdentity, ProbeOfAFileThatCannotBeRead) {
  EXPECT_FALSE(probe_companion_identity("/nonexistent/x.fft"));
  korvane::testing::TempDir dir;
  // A directory can be opened for reading on Linux, but reading from it fails, so this reaches a
  // different failure from the path that does not exist.
  EXPECT_FALSE(probe_companion_identity(dir.path().string()));
}

}  // namespace
}  // namespace korvane::readers::txv
