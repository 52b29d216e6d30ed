/*
 * Checks how TXV data buffers become measurement channels: axes, units, ids, metadata and
 * warnings. Most tests start from a ready-made file description, change a few fields, build the
 * bytes and run the whole parser on them. Two tests also call build_txv_channel directly, for a
 * waveform too long for a file and for buffers of impossible size. Axis values are compared
 * exactly, which works because the chosen steps are exact in binary. Metadata maps and warning
 * lists are often compared whole, so an extra entry fails too.
 */
#include "readers/txv/txv_channels.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>

#include "fixtures/txv_writer.h"
#include "readers/txv/txv_parse.h"

namespace korvane::readers::txv {
namespace {

using korvane::testing::TxvFileSpec;

// The file bytes die when this returns while the callers go on using the result, so a Measurement
// has to own its values and strings.
Result<Measurement> parse(const TxvFileSpec& desc) {
  const auto bytes = build_txv_file(desc);
  return parse_txv_bytes(bytes, "x.fft");
}

TEST(TxvChannels, SpectrumChannel) {
  const auto desc = korvane::testing::txv_spectrum_spec();
  const auto m = parse(desc);
  ASSERT_TRUE(m.ok()) << m.error();
  ASSERT_EQ(m->channels.size(), 1u);
  const auto& c = m->channels[0];
  EXPECT_EQ(c.id, "ch1-spectrum-data1");
  EXPECT_EQ(c.name, "Channel 1");
  EXPECT_EQ(c.dataType, "spectrum");
  EXPECT_EQ(c.xUnit, "Hz");
  EXPECT_EQ(c.yUnit, "m/s²");
  EXPECT_EQ(c.amplitudeType, "Peak");
  EXPECT_EQ(c.storedRms, 1.5);
  EXPECT_EQ(c.sampleRate, std::nullopt);
  EXPECT_EQ(c.description, "TXV FFT spectrum · A mode · data buffer 1");
  // The 100 stored values give 99 points. Raw value 0 is dropped, so point k shows v[k + 1] at k ×
  // 1.25 Hz, and the first point is forced to 0 whatever the buffer holds.
  const auto& v = desc.buffers[0].values;
  ASSERT_EQ(c.x.size(), 99u);
  ASSERT_EQ(c.y.size(), 99u);
  for (std::size_t k = 0; k < 99; ++k) {
    EXPECT_EQ(c.x[k], static_cast<double>(k) * 1.25);
    EXPECT_EQ(c.y[k], k == 0 ? 0.0 : static_cast<double>(v[k + 1]));
  }
  // A check that does not go through the fixture's array: the peak of 2.5 must appear at point 20,
  // which is 25 Hz, although it is stored as raw value 21. A shift by one would move it.
  EXPECT_EQ(c.y[20], static_cast<double>(0.001f * 20 + 2.5f));
  // Numbers are stored as text with a fixed count of decimals, so a change of formatting breaks
  // this map even if the values stay right. rawPointCount counts the dropped value, pointCount
  // does not.
  const MetadataMap expected{
      {"dataSlot", "1"},
      {"physicalChannel", "1"},
      {"configurationIndex", "1"},
      {"measurementFunction", "FFT"},
      {"amplitudeMode", "A"},
      {"window", "Hanning"},
      {"sensitivity", "100.000000000"},
      {"storedRms", "1.500000000"},
      {"storedPeakToPeak", "4.250000000"},
      {"hpfCode", "0"},
      {"spectrumType", "Spectrum"},
      {"pointCount", "99"},
      {"rawPointCount", "100"},
      {"skippedRawIndex", "0"},
      {"dF", "1.250000000"},
      {"linesFromPwr2", "100"},
  };
  EXPECT_EQ(c.metadata, expected);
  EXPECT_TRUE(m->warnings.empty());
}

TEST(TxvChannels, SpectrumVariants) {
  // change edits a fresh spectrum description before it is built, check looks at the resulting
  // channel, and warnings is the complete list expected from the parse.
  struct Case {
    const char* what;
    std::function<void(TxvFileSpec&)> change;
    std::function<void(const MeasurementChannel&)> check;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"four bytes: no points",
       [](TxvFileSpec& s) {
         // The only value is raw index 0, which is always dropped, so the channel exists but has
         // no points.
         s.buffers[0].values = {9};
         // A linesFFT of 0 is not compared with the buffer, which leaves the pwr2 warning as the
         // only one.
         s.linesFFT = 0;
       },
       [](const MeasurementChannel& c) {
         EXPECT_TRUE(c.x.empty());
         EXPECT_EQ(c.metadata.at("pointCount"), "0");
         EXPECT_EQ(c.metadata.at("rawPointCount"), "1");
       },
       {"Data 1: pwr2=8 дава 100 FFT линии, но буферът съдържа 1 float32 стойности; използван е реалният размер на "
        "буфера."}},
      {"101 values at pwr2 8: the buffer's size is used",
       [](TxvFileSpec& s) {
         // One value more than the 100 lines that pwr2=8 gives. The buffer wins over the header:
         // 100 points come out, the last at 99 × 1.25 = 123.75 Hz.
         s.buffers[0].values = korvane::testing::txv_spectrum_values(101, 5, 1);
         s.linesFFT = 0;
       },
       [](const MeasurementChannel& c) {
         // ASSERT leaves just this lambda, not the test. It protects the indexing below, and the
         // loop still compares the warnings afterwards.
         ASSERT_EQ(c.x.size(), 100u);
         EXPECT_EQ(c.x[99], 99 * 1.25);
         EXPECT_EQ(c.y[0], 0.0);
         EXPECT_EQ(c.y[1], static_cast<double>(0.001f));  // v[2]
       },
       {"Data 1: pwr2=8 дава 100 FFT линии, но буферът съдържа 101 float32 стойности; използван е реалният размер "
        "на буфера."}},
      {"deprecated linesFFT differs",
       [](TxvFileSpec& s) { s.linesFFT = 64; },
       [](const MeasurementChannel&) {},
       {"Data 1: deprecated linesFFT=64 не съвпада с 100 стойности в буфера."}},
      {"envelope mode",
       [](TxvFileSpec& s) { s.configurations[0].amplitudeMode = 3; },
       [](const MeasurementChannel& c) {
         // Amplitude mode 3 changes the spectrum type and the description, and it has no unit, so
         // yUnit is empty.
         EXPECT_EQ(c.metadata.at("spectrumType"), "Envelope");
         EXPECT_EQ(c.metadata.at("amplitudeMode"), "E");
         EXPECT_EQ(c.yUnit, "");
         EXPECT_EQ(c.description, "TXV Envelope spectrum · E mode · data buffer 1");
       },
       {}},
      {"unknown mode and window",
       [](TxvFileSpec& s) {
         // Codes outside the known set do not fail the parse and raise no warning; they show up as
         // Unknown and leave the unit empty.
         s.configurations[0].amplitudeMode = 9;
         s.configurations[0].window = 2;
       },
       [](const MeasurementChannel& c) {
         EXPECT_EQ(c.metadata.at("amplitudeMode"), "Unknown");
         EXPECT_EQ(c.metadata.at("window"), "Unknown");
         EXPECT_EQ(c.yUnit, "");
         EXPECT_EQ(c.description, "TXV FFT spectrum · Unknown mode · data buffer 1");
       },
       {}},
      {"stored RMS not a number",
       [](TxvFileSpec& s) { s.configurations[0].storedRms = std::nanf(""); },
       [](const MeasurementChannel& c) {
         // An unusable RMS is withheld from the numeric field, yet the metadata keeps the stored
         // value as text. The negative case below follows the same rule.
         EXPECT_EQ(c.storedRms, std::nullopt);
         EXPECT_EQ(c.metadata.at("storedRms"), "NaN");
       },
       {}},
      {"stored RMS negative",
       [](TxvFileSpec& s) { s.configurations[0].storedRms = -0.5f; },
       [](const MeasurementChannel& c) {
         EXPECT_EQ(c.storedRms, std::nullopt);
         EXPECT_EQ(c.metadata.at("storedRms"), "-0.500000000");
       },
       {}},
      {"configuration byte 1 without the marker: physical channel 2, configuration 2",
       [](TxvFileSpec& s) {
         // The byte is a zero-based index, so 1 selects the second configuration and also gives
         // physical channel 2.
         s.buffers[0].configuration = 1;
         // Only the second configuration is altered. The mm/s unit and hpfCode 4 can therefore
         // appear only if the channel really reads that one and not the first.
         s.configurations[1].amplitudeMode = 1;
         s.configurations[1].hpfCode = 4;
       },
       [](const MeasurementChannel& c) {
         EXPECT_EQ(c.id, "ch2-spectrum-data1");
         EXPECT_EQ(c.metadata.at("physicalChannel"), "2");
         EXPECT_EQ(c.metadata.at("configurationIndex"), "2");
         EXPECT_EQ(c.metadata.at("hpfCode"), "4");
         EXPECT_EQ(c.yUnit, "mm/s");
       },
       {}},
  };
  for (const auto& c : cases) {
    // Each case starts from an unchanged description, so edits cannot leak into the next one.
    TxvFileSpec desc = korvane::testing::txv_spectrum_spec();
    c.change(desc);
    const auto m = parse(desc);
    ASSERT_TRUE(m.ok()) << c.what << ": " << m.error();
    // The check lambdas do not know which case they serve; the trace adds its name to their
    // failures.
    SCOPED_TRACE(c.what);
    c.check(m->channels.at(0));
    EXPECT_EQ(m->warnings, c.warnings);
  }
}

TEST(TxvChannels, MappedPhysicalChannelOfTheSecondBuffer) {
  // The second buffer belongs to physical channel 3, which tells the two numbers apart: the id and
  // name use channel 3, while data2 and dataSlot keep the buffer's position.
  TxvFileSpec desc = korvane::testing::txv_channels_spec({1, 3});
  const auto m = parse(desc);
  ASSERT_TRUE(m.ok()) << m.error();
  ASSERT_EQ(m->channels.size(), 2u);
  EXPECT_EQ(m->channels[1].id, "ch3-spectrum-data2");
  EXPECT_EQ(m->channels[1].name, "Channel 3");
  EXPECT_EQ(m->channels[1].metadata.at("dataSlot"), "2");
}

TEST(TxvChannels, Float32Waveform) {
  TxvFileSpec desc = korvane::testing::txv_waveform_spec();
  const auto m = parse(desc);
  ASSERT_TRUE(m.ok()) << m.error();
  const auto& c = m->channels.at(0);
  EXPECT_EQ(c.id, "ch1-time-data1");
  EXPECT_EQ(c.dataType, "time");
  EXPECT_EQ(c.xUnit, "ms");
  EXPECT_EQ(c.yUnit, "m/s²");
  EXPECT_EQ(c.amplitudeType, std::nullopt);
  EXPECT_EQ(c.sampleRate, 4096.0);
  EXPECT_EQ(c.description, "TXV time waveform · A mode · data buffer 1");
  ASSERT_EQ(c.x.size(), 256u);
  // The time step is 1/4096 s = 0.244140625 ms, so the last of 256 samples lies at 255 steps,
  // about 62.2559 ms. samplingLength_ms below is that span, not 256 steps.
  EXPECT_EQ(c.x[255], 255 * 0.244140625);
  EXPECT_EQ(c.y[64], static_cast<double>(desc.buffers[0].values[64]));
  const MetadataMap expected{
      {"dataSlot", "1"},
      {"physicalChannel", "1"},
      {"configurationIndex", "1"},
      {"measurementFunction", "Time waveform"},
      {"amplitudeMode", "A"},
      {"window", "Hanning"},
      {"sensitivity", "100.000000000"},
      {"storedRms", "1.500000000"},
      {"storedPeakToPeak", "4.250000000"},
      {"hpfCode", "0"},
      {"pointCount", "256"},
      {"fullSampleCount", "256"},
      {"displayPointCount", "256"},
      {"sampleFormat", "float32"},
      {"engineeringScaling", "stored in payload"},
      {"timeStep_s", "0.000244140625"},
      {"timeStep_ms", "0.244140625"},
      {"sampleRate_Hz", "4096.000000"},
      {"samplingLength_ms", "62.255859"},
  };
  EXPECT_EQ(c.metadata, expected);
  EXPECT_TRUE(m->warnings.empty());
}

TEST(TxvChannels, LongWaveformIsReducedForDisplay) {
  // 2^16 float32 samples, dt = 2^-15 s (no file layout can declare this size; the builder is called directly).
  TxvParameters p;
  p.pwr2 = 16;
  // For a waveform dF holds the time step in seconds; its inverse is the sample rate of 32768
  // checked below.
  p.dF = 1.0f / 32768;
  p.configuration = {0, 1};
  const std::size_t n = 65536;
  std::vector<std::uint8_t> bytes(4 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const float v = std::sin(static_cast<float>(i) * 0.01f);
    // memcpy writes the floats in the host's byte order, and the builder is told little, so this
    // test needs a little-endian machine.
    std::memcpy(&bytes[4 * i], &v, 4);
  }
  std::vector<std::string> warnings;
  const auto c = build_txv_channel(bytes, p, ByteOrder::little, 0, warnings, {0, bytes.size(), 0});
  ASSERT_TRUE(c.ok()) << c.error();
  // The reduced size depends on the samples, so the test fixes the upper limit of 20000 and
  // compares the metadata with the size actually returned.
  EXPECT_LE(c->x.size(), 20000u);
  EXPECT_EQ(c->x[0], 0.0);
  const double step = 1000.0 / 32768;
  // Every kept point must sit on an original sample time, so no averaged or interpolated positions
  // are allowed. The step is exact in binary and fmod adds no rounding, so comparing with 0 is
  // sound.
  for (double x : c->x) ASSERT_EQ(std::fmod(x, step), 0.0);
  // Rate and sample counts describe the full recording and must not shrink with the displayed
  // points.
  EXPECT_EQ(c->sampleRate, 32768.0);
  EXPECT_EQ(c->metadata.at("pointCount"), "65536");
  EXPECT_EQ(c->metadata.at("fullSampleCount"), "65536");
  EXPECT_EQ(c->metadata.at("displayPointCount"), std::to_string(c->x.size()));
  EXPECT_EQ(c->metadata.at("displayReduction"),
            "min-max envelope, 65536 -> " + std::to_string(c->x.size()) + " points");
}

TEST(TxvChannels, Float32WaveformOf1024SamplesIsKept) {
  TxvFileSpec desc = korvane::testing::txv_waveform_spec();
  // pwr2 has to follow the buffer: 2^10 = 1024 float32 samples. With another exponent the buffer
  // size would not match.
  desc.pwr2 = 10;
  desc.buffers[0].values = korvane::testing::txv_sine(1024, 1, 4);
  const auto m = parse(desc);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->channels.at(0).x.size(), 1024u);
  EXPECT_FALSE(m->channels.at(0).metadata.contains("displayReduction"));
}

TEST(TxvChannels, LegacyInt16Waveform) {
  TxvFileSpec desc = korvane::testing::txv_waveform_spec();
  // 256 samples of 2 bytes make 512 bytes, half of what float32 needs at pwr2=8, and that size is
  // what marks the buffer as legacy int16.
  desc.buffers[0] = korvane::testing::txv_int16_buffer(korvane::testing::txv_sine16(256, 2000, 2));
  desc.byteOrder = korvane::testing::TxvByteOrder::big;
  const auto m = parse(desc);
  ASSERT_TRUE(m.ok()) << m.error();
  const auto& c = m->channels.at(0);
  // With no confirmed scaling the x axis is the sample index and y the stored integer, so no
  // sample rate or time step may be reported.
  EXPECT_EQ(c.xUnit, "sample");
  EXPECT_EQ(c.yUnit, "raw");
  EXPECT_EQ(c.sampleRate, std::nullopt);
  EXPECT_EQ(c.description, "TXV legacy time waveform · data buffer 1");
  ASSERT_EQ(c.x.size(), 256u);
  EXPECT_EQ(c.x[10], 10.0);
  EXPECT_EQ(c.y[32], static_cast<double>(desc.buffers[0].samples[32]));
  // Two cycles over 256 samples put the first crest at sample 32. It also proves the byte order:
  // 2000 is 0x07D0, and swapped it would read as -12281.
  EXPECT_EQ(c.y[32], 2000.0);
  EXPECT_EQ(c.metadata.at("sampleFormat"), "int16 legacy");
  EXPECT_EQ(c.metadata.at("note"),
            "Legacy C911 int16 payload; engineering scaling/time axis is not applied because it is not yet verified.");
  EXPECT_FALSE(c.metadata.contains("timeStep_s"));
  // The warning about the whole file comes before those of its buffers.
  EXPECT_EQ(m->warnings,
            (std::vector<std::string>{
                "Файлът е разпознат като Big-endian TXV вариант.",
                "Data 1: разпознат е legacy int16 time waveform (256 samples). Инженерното мащабиране не е "
                "потвърдено; данните се показват като raw."}));
}

TEST(TxvChannels, BuffersThatCannotBeDecoded) {
  struct Case {
    std::uint8_t msrfunc;
    std::size_t size;
    std::string error;
  };
  // At pwr2=8 a time buffer must have 1024 or 512 bytes, and 768 is neither. For a spectrum, 402
  // bytes would be 100 floats with 2 bytes left over.
  const Case cases[] = {
      {0, 768,
       "Time buffer 1 има неочакван размер 768 bytes: при pwr2=8 се очакват 1024 bytes (256 float32 samples) или "
       "512 bytes (legacy int16)."},
      {1, 402, "FFT buffer 1 има размер 402 bytes, който не се дели на 4"},
  };
  for (const auto& c : cases) {
    TxvParameters p;
    p.pwr2 = 8;
    p.dF = 1;
    p.msrfunc[0] = c.msrfunc;
    const std::vector<std::uint8_t> bytes(c.size);
    // The caller's list starts non-empty to show that a failed build neither adds to it nor clears
    // it.
    std::vector<std::string> warnings{"earlier"};
    const auto r = build_txv_channel(bytes, p, ByteOrder::little, 5, warnings, {0, c.size, 0});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(warnings, std::vector<std::string>{"earlier"});

    // The same buffer in a file: the parse ends with that error.
    TxvFileSpec desc = korvane::testing::txv_spectrum_spec();
    // The spectrum description already has pwr2 8, so the file gives the same size message as the
    // direct call. One undecodable buffer fails the whole parse, and its error comes through with
    // no prefix.
    desc.configurations[0].msrfunc = c.msrfunc;
    desc.buffers[0] = korvane::testing::txv_raw_buffer(std::vector<std::uint8_t>(c.size));
    const auto m = parse(desc);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(), c.error);
  }
}

}  // namespace
}  // namespace korvane::readers::txv
