/*
 * Runs read_txv_fft on files made by the fixture writers and checks the measurement it replies.
 * Data goes from a spec through a writer into a TempDir, then by its path through the Invoker, and
 * returns as JSON. Besides a single TXV file, the tests cover a legacy file that has a reader of
 * its own, two files merged into one measurement, and the error texts.
 */
#include "commands/command_table.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include "fixtures/invoke.h"
#include "fixtures/json_equal.h"
#include "fixtures/legacy_795m_writer.h"
#include "fixtures/temp_dir.h"
#include "fixtures/txv_writer.h"
#include "readers/legacy_795m_fft.h"

namespace korvane::commands {
namespace {

using korvane::testing::file_path_args;
using korvane::testing::json_equal;

TEST(ReadTxvFftCommand, RepliesTheMeasurement) {
  korvane::testing::TempDir dir;
  korvane::testing::TxvFileSpec desc;
  desc.pwr2 = 6;  // 25 FFT values
  desc.dF = 0.5f;
  std::vector<float> values;
  std::string x, y;
  // A rising ramp gives each raw index a value of its own, so a shift by one line would show in
  // the reply.
  for (int i = 0; i < 25; ++i) values.push_back(static_cast<float>(i) * 0.25f);
  for (int k = 0; k < 24; ++k) {
    x += (k ? "," : "") + std::to_string(k * 0.5);
    y += (k ? "," : "") + std::to_string(k == 0 ? 0.0 : (k + 1) * 0.25);
  }
  desc.buffers.push_back(korvane::testing::txv_fft_buffer(values));
  const std::string path = korvane::testing::write_txv_file(dir.path() / "tiny.fft", desc);

  korvane::testing::Invoker invoker;
  const auto reply = invoker.invoke("read_txv_fft", file_path_args(path));
  ASSERT_TRUE(reply.ok) << reply.text;
  // Some entries follow from the spec above: 25 floats of 4 bytes give data1Bytes 100, and 25 raw
  // points less the skipped one give pointCount 24. Others, such as storedRms and serialNumber,
  // are not set in this test and come from the fixtures, so a change of their defaults has to be
  // repeated here. The same goes for the parserVersion text.
  const std::string expected =
      R"({"fileName":"tiny.fft","format":"fft","channels":[{"id":"ch1-spectrum-data1","name":"Channel 1",)"
      R"("dataType":"spectrum","x":[)" +
      x + R"(],"y":[)" + y +
      R"(],"xUnit":"Hz","yUnit":"m/s²","amplitudeType":"Peak","storedRms":1.5,)"
      R"("description":"TXV FFT spectrum · A mode · data buffer 1","metadata":{"amplitudeMode":"A",)"
      R"("configurationIndex":"1","dF":"0.500000000","dataSlot":"1","hpfCode":"0","linesFromPwr2":"25",)"
      R"("measurementFunction":"FFT","physicalChannel":"1","pointCount":"24","rawPointCount":"25",)"
      R"("sensitivity":"100.000000000","skippedRawIndex":"0","spectrumType":"Spectrum","storedPeakToPeak":"4.250000000",)"
      R"("storedRms":"1.500000000","window":"Hanning"}}],"metadata":{"LPFw":"3","averageCount":"4",)"
      R"("averaging":"Frequency linear","bufferCount":"2","crcStatus":"stored only; algorithm not provided in TXV_formats",)"
      R"("dF_Hz":"0.500000000","data1Bytes":"100","data2Bytes":"0","declaredData1Bytes":"100",)"
      R"("declaredData2Bytes":"0","derivedBufferSizes":"false","deviceCrcStored":"0xBEEF",)"
      R"("endianness":"Little-endian","extended4ChannelMapping":"false","fileCrcStored":"0x00A1",)"
      R"("format":"TXV/C911 FFT","headerLayout":"standard","headerOffset":"0","headerScore":"65",)"
      R"("legacyLinesFFT":"25","measurementTime":"2020-06-18 02:40:30","parameterBufferBytes":"238",)"
      R"("parserVersion":"TXV parser fix10 2026-09-01","pulsesPerRevolution":"1","pwr2":"6","rawBuf1Field":"238",)"
      R"("revision":"2","serialNumber":"4711","trigger":"Free run","vendor":"7"}})";
  EXPECT_TRUE(json_equal(expected, reply.text));
}

TEST(ReadTxvFftCommand, LegacyFilesGoToTheirOwnReader) {
  korvane::testing::TempDir dir;
  // A 795M107B file beside a TXV file of the same folder: it is read alone, by its own reader.
  const std::string legacy = dir.write("old.fft", korvane::testing::legacy_795m_bytes({}));
  // The neighbour gives the test its point: TXV files in one folder can be merged, as the next
  // test shows, and the legacy file must not be drawn into that.
  korvane::testing::write_txv_file(dir.path() / "new.fft", korvane::testing::txv_spectrum_spec());
  korvane::testing::Invoker invoker;
  const auto reply = invoker.invoke("read_txv_fft", file_path_args(legacy));
  ASSERT_TRUE(reply.ok) << reply.text;
  // The expectation comes from the legacy reader itself, so this test checks which reader is used,
  // not the values it decodes.
  auto direct = korvane::readers::read_legacy_795m_fft(legacy);
  ASSERT_TRUE(direct.ok());
  EXPECT_TRUE(json_equal(korvane::readers::measurement_json(direct.value()), reply.text));
}

TEST(ReadTxvFftCommand, MergedMeasurementReply) {
  korvane::testing::TempDir dir;
  // Both files are written as one set, with a common number and time. Channels 1 and 2 are in the
  // first file, 3 and 4 in the second.
  const auto paths =
      korvane::testing::write_txv_set(dir.path(), 77, korvane::testing::pack_txv_time({}),
                                      {{"Fan_1.fft", korvane::testing::txv_channels_spec({1, 2})},
                                       {"Fan_2.fft", korvane::testing::txv_channels_spec({3, 4}, true)}});
  korvane::testing::Invoker invoker;
  // Only the second file is requested, yet the reply covers both and is named Fan.fft, after the
  // part the two names share.
  const auto reply = invoker.invoke("read_txv_fft", file_path_args(paths[1]));
  ASSERT_TRUE(reply.ok) << reply.text;
  simdjson::dom::parser parser;
  // The parsed document lives inside parser, so parser must outlast root and the views taken from
  // it; ids holds copies.
  simdjson::dom::element root = parser.parse(reply.text);
  EXPECT_EQ(std::string_view(root["fileName"]), "Fan.fft");
  EXPECT_EQ(std::string_view(root["metadata"]["sourceFiles"]), "Fan_1.fft | Fan_2.fft");
  EXPECT_EQ(std::string_view(root["metadata"]["combinedPhysicalChannels"]), "1, 2, 3, 4");
  std::vector<std::string> ids;
  for (auto c : root["channels"].get_array()) ids.emplace_back(std::string_view(c["id"]));
  // The order counts as well: the time channels come first although they are from the second file.
  EXPECT_EQ(ids,
            (std::vector<std::string>{"ch3-time-data1", "ch4-time-data2", "ch1-spectrum-data1", "ch2-spectrum-data2"}));
  // This merge leaves the warnings field out altogether instead of sending an empty list.
  EXPECT_TRUE(root["warnings"].error() == simdjson::NO_SUCH_FIELD);
}

TEST(ReadTxvFftCommand, Failures) {
  korvane::testing::TempDir dir;
  korvane::testing::Invoker invoker;
  // The text for the missing key is taken from Args, so this test follows a change in that
  // wording.
  Args args("read_txv_fft", "{}");
  const std::string missing = args.text("filePath").error();
  struct Case {
    std::string args;
    std::string message;
  };
  // The second message is expected in Bulgarian, exactly as written, and ends with the size found:
  // 10 for the ten bytes of short.fft.
  const Case cases[] = {
      {"{}", missing},
      {file_path_args(dir.write("short.fft", std::string(10, 'x'))), "Файлът е твърде малък за TXV FFT: 10 bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(invoker.invoke("read_txv_fft", c.args), korvane::testing::err(c.message));
}

}  // namespace
}  // namespace korvane::commands
