/*
 * Sends the two comparison-file commands by name through an Invoker and checks the reply to each
 * request. A test writes its input into a TempDir of its own, passes the path inside a JSON
 * argument object and compares what comes back. Success payloads go through json_equal, while
 * errors and the bare null are compared as whole replies.
 */
#include "commands/command_table.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "fixtures/invoke.h"
#include "fixtures/json_equal.h"
#include "fixtures/rucd_csv_writer.h"
#include "fixtures/temp_dir.h"
#include "fixtures/txv_writer.h"

namespace korvane::commands {
namespace {

using korvane::testing::err;
using korvane::testing::file_path_args;
using korvane::testing::json_equal;
using korvane::testing::json_text;

TEST(ComparisonCommands, FileMetadataReplies) {
  korvane::testing::TempDir dir;
  korvane::testing::Invoker invoker;
  const std::string csv = dir.write("s.csv", "1;0.5\n2;0.25\n");
  auto reply = invoker.invoke("read_comparison_file_metadata", file_path_args(csv));
  ASSERT_TRUE(reply.ok) << reply.text;
  // The reply carries the canonical path, so the expectation is canonicalised too; a temp folder
  // reached through a symbolic link would differ otherwise. The rows at 1 and 2 give fmax 2 and df
  // 1.
  EXPECT_TRUE(json_equal(
      R"({"path":")" + std::filesystem::canonical(csv).string() +
          R"(","fileName":"s.csv","format":"csv","dataKind":"spectrum","measurementDateTime":null,)"
          R"("spectrumType":"Spectrum","channelCount":1,"channels":[{"id":"ch1","hasSpectrum":true,"fmax":2,"df":1}]})",
      reply.text));

  // For this CSV layout null is a successful answer, not an error.
  const std::string rucd = dir.write("run.csv", korvane::testing::rucd_csv_text({}));
  EXPECT_EQ(invoker.invoke("read_comparison_file_metadata", file_path_args(rucd)), korvane::testing::ok("null"));
  // The message shows the extension in lower case although the name has .Xlsx.
  EXPECT_EQ(invoker.invoke("read_comparison_file_metadata", file_path_args(dir.file("table.Xlsx"))),
            err("Unsupported comparison file extension: .xlsx"));
  EXPECT_EQ(invoker.invoke("read_comparison_file_metadata", "{}"),
            err("invalid args `filePath` for command `read_comparison_file_metadata`: command "
                "read_comparison_file_metadata missing required key filePath"));
}

TEST(ComparisonCommands, SpectrumReplies) {
  korvane::testing::TempDir dir;
  korvane::testing::Invoker invoker;
  korvane::testing::TxvFileSpec desc;
  desc.pwr2 = 6;  // 25 FFT values: lines 0 … 23 at dF 0.5
  desc.dF = 0.5f;
  std::vector<float> values(25, 0.0f);
  values[3] = 1.5f;  // line 2
  desc.buffers.push_back(korvane::testing::txv_fft_buffer(values));
  const std::string fft = korvane::testing::write_txv_file(dir.path() / "tiny.fft", desc);

  std::string points;
  // Line k lies at k * 0.5, so the last of the 24 points is at 23 * 0.5 = 11.5, the fmax expected
  // below.
  for (int k = 0; k < 24; ++k)
    points += std::string(k ? "," : "") + "[" + std::to_string(k * 0.5) + "," + (k == 2 ? "1.5" : "0") + "]";
  auto reply = invoker.invoke("read_comparison_spectrum",
                              "{\"filePath\":" + json_text(fft) + ",\"channelId\":\"ch1-spectrum-data1\"}");
  ASSERT_TRUE(reply.ok) << reply.text;
  EXPECT_TRUE(json_equal(R"({"channelId":"ch1-spectrum-data1","points":[)" + points + R"(],"fmax":11.5,"df":0.5})",
                         reply.text));

  // The CSV above has a channel ch1, but here the id is ch1-spectrum-data1 and the short form
  // finds nothing.
  EXPECT_EQ(invoker.invoke("read_comparison_spectrum", "{\"filePath\":" + json_text(fft) + ",\"channelId\":\"ch1\"}"),
            err("Spectrum channel 'ch1' was not found in '" + fft + "'."));
  const std::string w = "invalid args `";
  EXPECT_EQ(invoker.invoke("read_comparison_spectrum", "{\"channelId\":\"ch1\"}"),
            err(w + "filePath` for command `read_comparison_spectrum`: command read_comparison_spectrum missing "
                    "required key filePath"));
  // A number is refused as an id, not converted to text.
  EXPECT_EQ(invoker.invoke("read_comparison_spectrum", "{\"filePath\":" + json_text(fft) + ",\"channelId\":1}"),
            err(w + "channelId` for command `read_comparison_spectrum`: invalid type: integer `1`, expected a string"));
}

}  // namespace
}  // namespace korvane::commands
