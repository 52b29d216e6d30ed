/*
 * Checks how a column of VDC values becomes a reading, first by calling the conversion directly
 * and then by reading an ATFX file with its DAT file. The direct calls use ten values equal to
 * their own index, so an expected number shows which element it came from. For the file tests
 * VdcDoc gathers columns, and its read() writes both files and runs the reader. Those cases cover
 * which columns count as VDC, how they affect waveforms in the same submatrix, and which problems
 * give a warning or an error.
 */
#include "readers/ci/atfx_vdc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixtures/ci_fixtures.h"
#include "fixtures/temp_dir.h"
#include "readers/ci/atfx_signals.h"

namespace korvane::readers::ci {
namespace {

using testing::AtfxXml;
using testing::DatBuilder;
using testing::DatComponent;
using testing::DatFloat;

std::vector<float> zero_to_nine() { return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}; }

TEST(AtfxVdc, ReadingFromValues) {
  // The initial offset is the largest 64-bit number and the value offset is 8. A plain sum would
  // wrap to 7; the expected datOffset stays at the maximum instead.
  const VdcReading r = build_vdc_reading(" Readings(Ch2) ", zero_to_nine(), {{"nvh_type", "VDC"}},
                                         {"d", "ieeefloat4", 10, UINT64_MAX, 0, 0, 8});
  EXPECT_EQ(r.channelName, "Readings(Ch2)");
  EXPECT_EQ(r.direction, "Y");
  // Acceleration is scaled by 9.807 and velocities by 9807, so element 8 gives a peak of 78456.
  // Peak to peak is twice the peak and has no element of its own.
  EXPECT_EQ(r.accelerationOverallRms, 5 * 9.807);
  EXPECT_EQ(r.velocityPeak, 8 * 9807.0);
  EXPECT_EQ(r.velocityPeakPeak, 16 * 9807.0);
  EXPECT_EQ(r.velocityAverage, 2 * 9807.0);
  EXPECT_EQ(r.velocityOverallRms, 3 * 9807.0);
  EXPECT_EQ(r.velocityTrueRms, 4 * 9807.0);
  EXPECT_EQ(r.actualRpm, std::nullopt);
  EXPECT_DOUBLE_EQ(*r.crestFactor, 8.0 / 3.0);
  EXPECT_EQ(r.rawValues, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(r.metadata, (MetadataMap{{"atfxDataType", "ieeefloat4"},
                                     {"datBlockSize", "0"},
                                     {"datInitialOffset", "18446744073709551615"},
                                     {"datOffset", "18446744073709551615"},
                                     {"datValueOffset", "8"},
                                     {"datValuesPerBlock", "0"},
                                     {"mapping", "verified on CI VDC SIG0005: indices 3,4,5,6,9 (1-based)"},
                                     {"nvh_type", "VDC"},
                                     {"rawValueCount", "10"},
                                     {"source", "CI VDC Readings"}}));

  // Channels 1 to 3 map to X, Y and Z. Ch5 gives its own label, and a name without a channel is
  // used whole.
  const std::pair<const char*, const char*> directions[] = {
      {"Readings(Ch1)", "X"}, {"Readings(Ch3)", "Z"}, {"Readings(Ch5)", "Ch5"}, {"Overall", "Overall"}};
  for (const auto& [name, direction] : directions)
    EXPECT_EQ(build_vdc_reading(name, zero_to_nine(), {}, {}).direction, direction);

  auto v = zero_to_nine();
  // An overall RMS of zero is kept as a reading, but the peak can't be divided by it, so the crest
  // factor stays empty.
  v[3] = 0;
  const VdcReading zero = build_vdc_reading("x", v, {}, {});
  EXPECT_EQ(zero.velocityOverallRms, 0);
  EXPECT_EQ(zero.crestFactor, std::nullopt);
  v = zero_to_nine();
  // Element 8 feeds the peak, peak to peak and crest factor. A NaN there empties all three, while
  // rawValues still shows it.
  v[8] = std::numeric_limits<float>::quiet_NaN();
  const VdcReading nan = build_vdc_reading("x", v, {}, {});
  EXPECT_EQ(nan.velocityPeak, std::nullopt);
  EXPECT_EQ(nan.velocityPeakPeak, std::nullopt);
  EXPECT_EQ(nan.crestFactor, std::nullopt);
  EXPECT_TRUE(std::isnan(nan.rawValues[8]));
}

// A file with a waveform submatrix "w" (one channel) and a submatrix "v" holding `v_columns`.
struct VdcDoc {
  AtfxXml x;
  DatBuilder dat;
  std::vector<std::string> v_columns = {"vx"};

  VdcDoc() {
    x.files({{"d", "v.dat"}}).unit("us", "s").measurement_quantity("mqx", "X", "us", "", "");
    x.x_column("wx", "mqx", 0, 1).x_column("vx", "mqx", 0, 1);
    x.parameter("eq", "nvh_type", "Equidistant").measurement_quantity("mqw", "Block(Ch1)", "", "", "eq");
    const std::vector<double> two = {1, 2};
    x.y_column("w", "mqw", "", dat.add_contiguous(two, DatFloat::F4)).submatrix("w", {"wx", "w"});
  }
  void vdc(const std::string& id, const std::string& name, const std::string& flag, std::size_t values,
           bool with_component = true) {
    std::vector<double> v(values);
    for (std::size_t i = 0; i < values; ++i) v[i] = static_cast<double>(i);
    x.parameter("p" + id, "_CI_VDC_Readings", flag).parameter("p" + id, "nvh_type", "Equidistant");
    x.measurement_quantity("mq" + id, name, "", "", "p" + id);
    std::optional<DatComponent> c;
    if (with_component) {
      c = dat.add_contiguous(v, DatFloat::F4);
      c->identifier = "d";
    }
    x.y_column(id, "mq" + id, "", c);
    v_columns.push_back(id);
  }
  void waveform(const std::string& id) {
    // Points at the two floats the constructor stored first, so the column is readable but sits
    // beside the VDC columns.
    x.y_column(id, "mqw", "", DatComponent{"d", "ieeefloat4", 2, 0});
    v_columns.push_back(id);
  }
  Result<CiMeasurement> read(const testing::TempDir& dir, bool with_waveform_submatrix = true) {
    x.submatrix("v", v_columns);
    dir.write("v.dat", dat.bytes());
    std::string text = x.text();
    if (!with_waveform_submatrix) {
      // Cuts out submatrix w up to and including its closing tag, which is 15 characters long.
      const size_t at = text.find("<NVHSubmatrix><Id>w</Id>");
      text.erase(at, text.find("</NVHSubmatrix>", at) + 15 - at);
    }
    return read_atfx_file(dir.write("v.atfx", text), "atfx");
  }
};

TEST(AtfxVdc, ColumnsInTheAssembly) {
  testing::TempDir dir;
  {
    VdcDoc d;
    // Column a qualifies by its name though its flag says no; column b qualifies by its flag, in
    // capitals here.
    d.vdc("a", "Readings(Ch2)", "no", 10);
    d.vdc("b", "Overall", "TRUE", 10);
    d.vdc("c", "Something", "yes", 10);  // not a VDC column: passed over, like the waveform
    d.waveform("wv");
    const auto r = d.read(dir);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->readings.size(), 2u);
    EXPECT_EQ(r->readings[0].direction, "Y");
    EXPECT_EQ(r->readings[1].channelName, "Overall");
    EXPECT_EQ(r->channels.size(), 1u);  // from the waveform submatrix only
    EXPECT_TRUE(r->warnings.empty());
  }
  {
    VdcDoc d;
    // Nine values would reach element 8, the highest one used, yet ten are required. The column
    // still counts as VDC, so the waveform beside it gives no channel.
    d.vdc("a", "Readings(Ch1)", "", 9);
    d.waveform("wv");
    const auto r = d.read(dir);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->readings.empty());
    EXPECT_EQ(r->channels.size(), 1u);
    EXPECT_EQ(r->warnings,
              std::vector<std::string>{"VDC Readings 'Readings(Ch1)' contains only 9 values; expected at least 10."});
  }
  {
    // Without its DAT component the VDC column is warned about and then meets the kind rules.
    VdcDoc d;
    d.vdc("a", "Readings(Ch1)", "true", 10, false);
    d.waveform("wv");
    const auto r = d.read(dir);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->channels.size(), 2u);
    EXPECT_EQ(r->warnings, (std::vector<std::string>{
                               "VDC Readings 'Readings(Ch1)' has no external DAT component and was skipped.",
                               "Signal 'Readings(Ch1)' has no supported external DAT component and was skipped."}));
  }
  {
    VdcDoc d;
    d.vdc("a", "Readings(Ch1)", "true", 10);
    // With submatrix w removed, a valid reading is left alone, and that is not enough for the file
    // to be accepted.
    const auto r = d.read(dir, false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "No supported time waveform, RPM, or APS signals were found in the ATFX file.");
  }
  {
    VdcDoc d;
    d.vdc("a", "Readings(Ch1)", "true", 10);
    // Shares quantity mqa, so it counts as VDC under the same name. Its 1000 floats need 4000
    // bytes, but the DAT holds 2 + 10 floats, 48 bytes. This fails the whole read instead of
    // giving a warning.
    d.x.y_column("bad", "mqa", "", DatComponent{"d", "ieeefloat4", 1000, 0});
    d.v_columns.push_back("bad");
    const auto r = d.read(dir);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "VDC Readings 'Readings(Ch1)': DAT range 0..4000 exceeds file size 48");
  }
}

}  // namespace
}  // namespace korvane::readers::ci
