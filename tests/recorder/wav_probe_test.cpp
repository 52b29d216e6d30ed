/*
 * Checks the probe that reads a WAV file's headers, sorts the file into a class and decodes the
 * AVV-711 metadata in its koh_ chunk. Most tests are tables: a row builds file bytes in memory
 * with the fixture writers, probe_bytes writes them to a temporary file and probes that, and a
 * loop compares the outcome. Damaged input must give an exact error text, while well-formed input
 * succeeds in one of three classes and may carry warnings. The last tests fix the JSON text and
 * the bounds of the field readers.
 */
#include "recorder/wav_probe.h"

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"
#include "fixtures/wav_writer.h"

namespace korvane::recorder {
namespace {

using testing::FmtChunk;
using testing::KohChunk;
using testing::Recording;
using testing::WavFile;
using Bytes = std::vector<std::uint8_t>;

// The defaults give a file that is accepted as AVV-711 without warnings. channels counts data
// channels alone; a tachometer adds one to the file's total, so 4 with tacho gives 5.
Recording small_recording(std::uint16_t channels = 2, bool tacho = false, std::size_t frames = 10) {
  Recording r;
  r.channels.assign(channels, std::vector<float>(frames, 0.25f));
  if (tacho) r.tacho = std::vector<float>(frames, 0.0f);
  return r;
}

Result<WavProbe> probe_bytes(const Bytes& bytes) {
  testing::TempDir dir;
  return probe_wav_file(dir.write("x.wav", bytes));
}

// The given KohChunk replaces the default one whole. rate sets the recording's nominal rate; the
// exact rate inside koh_ is set separately, on k.
Bytes with_koh(KohChunk k, std::uint16_t channels = 2, bool tacho = false, std::uint32_t rate = 25600) {
  Recording r = small_recording(channels, tacho);
  r.sample_rate = rate;
  r.koh = k;
  return r.bytes();
}

FmtChunk pcm16() {
  FmtChunk pcm;
  pcm.audio_format = 1;
  pcm.bits_per_sample = 16;
  return pcm;
}

KohChunk koh_version(std::uint8_t v) {
  KohChunk k;
  k.version = v;
  return k;
}

struct ErrorCase {
  const char* name;
  std::function<Bytes()> make;
  std::string message;
};

// Several rows sit just past a limit, such as 1025 chunks against the 1024 accepted in
// ChunkWalkDetails. With riff_size(4 + 24) the RIFF part ends at byte 36, right after the WAVE tag
// and the 24-byte fmt chunk, so the data chunk that starts there is not visited and counts as
// missing.
TEST(WavProbe, RefusesDamagedFiles) {
  const ErrorCase cases[] = {
      {"eleven bytes", [] { return Bytes(11, 0); }, "File too short for RIFF/WAVE"},
      {"big-endian RIFX", [] { return WavFile().magic("RIFX").fmt({}).data({}).bytes(); },
       "Not a little-endian RIFF/WAVE file"},
      {"not WAVE", [] { return WavFile().magic("RIFF", "AVI ").fmt({}).data({}).bytes(); },
       "Not a little-endian RIFF/WAVE file"},
      {"RIFF size past the end",
       [] {
         // The file is 12 + 8 + 980 = 1000 bytes long. A RIFF size leaves out the first 8 bytes,
         // so a stored 1000 declares 1008, eight more than are there.
         Bytes b = WavFile().chunk("pad ", Bytes(980, 0)).riff_size(1000).bytes();
         b.resize(1000);
         return b;
       },
       "Truncated RIFF: declared 1008 bytes, actual 1000"},
      {"RIFF size 2", [] { return WavFile().fmt({}).data({}).riff_size(2).bytes(); }, "Invalid RIFF length"},
      {"data past the RIFF end", [] { return WavFile().fmt({}).data(Bytes(8, 0), 4000).bytes(); },
       "RIFF chunk [100, 97, 116, 97] exceeds file boundary"},
      {"1025 chunks",
       [] {
         WavFile w;
         w.fmt({}).data({});
         for (int i = 0; i < 1023; ++i) w.chunk("junk", {});
         return w.bytes();
       },
       "Too many RIFF chunks"},
      {"fmt of 14 bytes", [] { return WavFile().chunk("fmt ", Bytes(14, 0)).data({}).bytes(); },
       "Unsupported fmt chunk size: 14"},
      {"fmt of 4097 bytes", [] { return WavFile().chunk("fmt ", Bytes(4097, 0)).data({}).bytes(); },
       "Unsupported fmt chunk size: 4097"},
      {"two fmt chunks", [] { return WavFile().fmt({}).fmt({}).data({}).bytes(); }, "Duplicate fmt chunk"},
      {"koh_ of 19 bytes in a PCM file",
       [] {
         // The koh_ length is checked even in a PCM file, which could not be classed as AVV-711
         // anyway.
         const FmtChunk pcm = pcm16();
         return WavFile().fmt(pcm).chunk("koh_", Bytes(19, 0)).data({}).bytes();
       },
       "Invalid koh_ chunk length: 19"},
      {"koh_ of 4097 bytes", [] { return WavFile().fmt({}).chunk("koh_", Bytes(4097, 0)).data({}).bytes(); },
       "Invalid koh_ chunk length: 4097"},
      {"two koh_ chunks", [] { return WavFile().fmt({}).koh({}).koh({}).data({}).bytes(); }, "Duplicate koh_ chunk"},
      {"no fmt", [] { return WavFile().data({}).bytes(); }, "Missing WAV fmt chunk"},
      {"no data", [] { return WavFile().fmt({}).bytes(); }, "Missing WAV data chunk"},
      {"chunk start beyond RIFF size", [] { return WavFile().fmt({}).data({}).riff_size(4 + 24).bytes(); },
       "Missing WAV data chunk"},
      {"zero channels",
       [] {
         FmtChunk f;
         f.channels = 0;
         return WavFile().fmt(f).data({}).bytes();
       },
       "Invalid WAV channels, sample rate or block alignment"},
      {"zero rate",
       [] {
         FmtChunk f;
         f.sample_rate = 0;
         return WavFile().fmt(f).data({}).bytes();
       },
       "Invalid WAV channels, sample rate or block alignment"},
      {"seven data bytes, alignment 4", [] { return WavFile().fmt({}).data(Bytes(7, 0)).bytes(); },
       "WAV data is not a whole number of sample frames"},
      {"five channels, no tacho", [] { return with_koh({}, 5); },
       "Invalid AVV-711 data/tacho channel combination: 5 total, tacho=false"},
      {"one channel with tacho only",
       [] {
         // One channel in total is accepted when it carries data, as in the 999-frame row of the
         // next test, but not when it is the tachometer.
         Recording r = small_recording(0, true);
         return r.bytes();
       },
       "Invalid AVV-711 data/tacho channel combination: 1 total, tacho=true"},
      {"five channels with tacho", [] { return with_koh({}, 4, true); },
       "Invalid AVV-711 data/tacho channel combination: 5 total, tacho=true"},
      {"v0x44 with 28 bytes",
       [] {
         // k keeps its default version 0x44. 28 bytes pass the general length check that stops 19
         // and 4097, and fail on the version.
         KohChunk k;
         k.size = 28;
         return with_koh(k);
       },
       "koh_ v0x44+ requires 32 bytes"},
  };
  for (const auto& c : cases) {
    auto r = probe_bytes(c.make());
    // A row that succeeds must stop the test here, as error() is read next.
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.message) << c.name;
  }
}

struct ClassCase {
  const char* name;
  std::function<Bytes()> make;
  WavClassification classification;
  std::vector<std::string> warnings;
};

// A koh_ chunk alone does not make a file AVV-711: the samples must also be float32 with a block
// alignment of channels × 4. Otherwise the probe still succeeds, but with class UnsupportedWav and
// the framing warning. Warnings are compared as a list, so their order counts too.
TEST(WavProbe, ClassifiesWellFormedFiles) {
  const std::string framing = "koh_ present, but WAV is not correctly framed IEEE float32; not accepted as AVV-711";
  const ClassCase cases[] = {
      {"AVV-711", [] { return small_recording().bytes(); }, WavClassification::Avv711Vibration, {}},
      {"float without koh_",
       [] {
         Recording r = small_recording();
         r.koh.reset();
         return r.bytes();
       },
       WavClassification::GenericWav,
       {}},
      {"16-bit PCM without koh_",
       [] {
         const FmtChunk pcm = pcm16();
         return WavFile().fmt(pcm).data(Bytes(20, 0)).bytes();
       },
       WavClassification::UnsupportedWav,
       {}},
      {"16-bit PCM with koh_",
       [] {
         const FmtChunk pcm = pcm16();
         return WavFile().fmt(pcm).koh({}).data(Bytes(20, 0)).bytes();
       },
       WavClassification::UnsupportedWav,
       {framing}},
      {"two float channels, alignment 16, with koh_",
       [] {
         Recording r = small_recording();
         FmtChunk f = r.derived_fmt();
         // Two float32 channels need 2 × 4 = 8 bytes a frame. 16 breaks that, while the 64 data
         // bytes still divide evenly, so the file passes the whole-frames check and reaches
         // classification.
         f.block_align = 16;
         r.fmt = f;
         r.channels.assign(2, std::vector<float>(8, 0.0f));  // 64 bytes: 4 frames of 16
         return r.bytes();
       },
       WavClassification::UnsupportedWav,
       {framing}},
      {"extensible tag with float samples",
       [] {
         Recording r = small_recording();
         FmtChunk f = r.derived_fmt();
         // With this tag the file is unsupported although its samples are written as float32. koh_
         // is removed below, so no framing warning is due.
         f.audio_format = 0xFFFE;
         f.extension = Bytes(24, 0);  // a 40-byte format chunk
         r.fmt = f;
         r.koh.reset();
         return r.bytes();
       },
       WavClassification::UnsupportedWav,
       {}},
      {"fact mismatch first, then the exact-rate warning",
       [] {
         Recording r = small_recording(1, false, 999);
         r.fact_frames = 1000;
         // A rate of 0 is unusable, so the header rate stands in and the second warning follows.
         r.koh->exact_rate_hz = 0.0f;
         return r.bytes();
       },
       WavClassification::Avv711Vibration,
       {"fact sample frames (1000) differ from data sample frames (999); using data size",
        "Missing/unreliable exact sampling rate in koh_; using rounded fmt sample rate"}},
  };
  for (const auto& c : cases) {
    auto r = probe_bytes(c.make());
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    EXPECT_EQ(r->classification, c.classification) << c.name;
    EXPECT_EQ(r->warnings, c.warnings) << c.name;
    // Metadata goes with one class alone: a PCM file that carries koh_ must come back without it.
    EXPECT_EQ(r->vibration.has_value(), c.classification == WavClassification::Avv711Vibration) << c.name;
  }
}

TEST(WavProbe, ChunkWalkDetails) {
  // An odd chunk with its pad byte before "fmt ", a 2-byte "fact" before a 4-byte one, two
  // "data" chunks (the first counts), and trailing bytes past the RIFF size.
  Recording base = small_recording(1, false, 3);
  WavFile w;
  // LIST takes 8 + 3 + 1 = 12 bytes. Without the pad byte the walk would look for the fmt header
  // one byte too early.
  w.chunk("LIST", Bytes(3, 7)).fmt(base.derived_fmt()).koh(base.effective_koh());
  // Two bytes are too few for a frame count, so this fact chunk is passed over and the next one
  // supplies the 3.
  w.chunk("fact", Bytes(2, 0)).fact(3);
  const std::vector<float> samples = {1.0f, 2.0f, 3.0f};
  // The first data chunk holds 3 frames × 4 bytes = 12; counting the second would add 100 frames.
  // The trailing bytes count in the file size but not in the walk.
  w.float_data(samples).data(Bytes(400, 0)).trailing(Bytes(5, 0xFF));
  const Bytes bytes = w.bytes();
  auto r = probe_bytes(bytes);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->fact_sample_frames, 3u);
  EXPECT_TRUE(r->warnings.empty());
  EXPECT_EQ(r->sample_frames, 3u);
  EXPECT_EQ(r->data_size_bytes, 12u);
  EXPECT_EQ(r->file_size_bytes, bytes.size());
  // RIFF header, LIST, fmt, koh_, the two fact chunks and the data header: the samples start at
  // byte 118.
  EXPECT_EQ(r->data_offset, 12u + 12u + 24u + 40u + 10u + 12u + 8u);

  // 1024 chunks are accepted; zero data bytes give zero frames and zero seconds.
  WavFile many;
  many.fmt({}).koh({}).data({});
  // With fmt, koh_ and data this makes 3 + 1021 = 1024.
  for (int i = 0; i < 1021; ++i) many.chunk("junk", {});
  auto ok = probe_bytes(many.bytes());
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->sample_frames, 0u);
  EXPECT_EQ(ok->duration_seconds, 0.0);
}

// Rows are initialised by position, so the order of the fields matters. check runs once vibration
// is known to be present and may dereference it.
struct KohCase {
  const char* name;
  KohChunk koh;
  std::uint16_t channels = 2;
  bool tacho = false;
  std::uint32_t header_rate = 25600;
  std::function<void(const WavProbe&)> check;
};

// edit may be left out: a default std::function is empty, and calling it would throw.
KohChunk make_koh(std::uint8_t version, std::function<void(KohChunk&)> edit = {}) {
  KohChunk k = koh_version(version);
  if (edit) edit(k);
  return k;
}

const std::string kRateWarning = "Missing/unreliable exact sampling rate in koh_; using rounded fmt sample rate";

// The version decides which koh_ fields are read and what stands in for the others. Below 0x40 the
// low-pass corner follows from the header rate: 6250 at 25600 Hz, 3125 at 12000 Hz. The 0x41 row
// takes both corners from the chunk, the 0x43 row takes the exact rate without needing a mode
// word, and the 0x44 rows add a fractional high-pass.
TEST(WavProbe, KohVersionsAndFields) {
  const KohCase cases[] = {
      {"below 0x40 at 25600 Hz", make_koh(0x3F, [](KohChunk& k) { k.options = 0x0100; }), 2, false, 25600,
       [](const WavProbe& p) {
         // The mode comes from options here: 0x0100 gives code 1, repeated for both channels. At
         // this version a missing exact rate is no reason for a warning, and the firmware is
         // absent rather than zero.
         const auto& v = *p.vibration;
         EXPECT_EQ(v.high_pass_hz, 1.0);
         EXPECT_EQ(v.low_pass_hz, 6250.0);
         EXPECT_EQ(v.sample_rate_hz, 25600.0);
         EXPECT_EQ(v.measure_mode_codes, (std::vector<std::uint8_t>{1, 1}));
         EXPECT_EQ(v.input_type_codes, (std::vector<std::uint8_t>{2, 2}));
         EXPECT_EQ(v.input_type_labels, (std::vector<std::string>{"ac_voltage", "ac_voltage"}));
         EXPECT_FALSE(v.firmware_version);
         EXPECT_TRUE(p.warnings.empty());
       }},
      {"below 0x40 at 12000 Hz", make_koh(0x00), 1, false, 12000,
       [](const WavProbe& p) { EXPECT_EQ(p.vibration->low_pass_hz, 3125.0); }},
      {"0x41 reads corners like 0x40",
       make_koh(0x41,
                [](KohChunk& k) {
                  k.high_pass_hz = 3;
                  k.low_pass_hz = 5000;
                }),
       2, false, 25600,
       [](const WavProbe& p) {
         EXPECT_EQ(p.vibration->high_pass_hz, 3.0);
         EXPECT_EQ(p.vibration->low_pass_hz, 5000.0);
         EXPECT_EQ(p.vibration->sample_rate_hz, 25600.0);
       }},
      {"0x42 with a measure-mode word of 0",
       make_koh(0x42,
                [](KohChunk& k) {
                  // With a mode word of 0 the code comes from options: 0x0200 gives 2 for both
                  // channels.
                  k.options = 0x0200;
                  // A zero mode word at 0x42 also rules out the exact rate: 25600.5 is set, but
                  // the header's 25600 is used, with the warning. The next row has a mode word,
                  // and the same rate is accepted.
                  k.exact_rate_hz = 25600.5f;
                  k.firmware = 0x0107;
                }),
       2, false, 25600,
       [](const WavProbe& p) {
         const auto& v = *p.vibration;
         EXPECT_EQ(v.measure_mode_codes, (std::vector<std::uint8_t>{2, 2}));
         EXPECT_EQ(v.sample_rate_hz, 25600.0);
         EXPECT_EQ(p.warnings, std::vector<std::string>{kRateWarning});
         EXPECT_EQ(v.firmware_version, 0x0107);
       }},
      {"0x42 with a measure-mode word",
       make_koh(0x42,
                [](KohChunk& k) {
                  // Four bits a channel, lowest first: 0x0031 gives 1 for channel 0 and 3 for
                  // channel 1.
                  k.measure_modes = 0x0031;
                  k.exact_rate_hz = 25600.5f;
                }),
       2, false, 25600,
       [](const WavProbe& p) {
         EXPECT_EQ(p.vibration->measure_mode_codes, (std::vector<std::uint8_t>{1, 3}));
         EXPECT_EQ(p.vibration->sample_rate_hz, 25600.5);
         EXPECT_TRUE(p.warnings.empty());
       }},
      {"0x43 exact rate",
       make_koh(0x43,
                [](KohChunk& k) {
                  // 25600.5 has an exact float form, so the check can compare it with a double for
                  // equality.
                  k.exact_rate_hz = 25600.5f;
                  // Packed like the modes: 0x0010 is code 0, icp, then code 1, charge.
                  k.input_types = 0x0010;
                }),
       2, false, 25600,
       [](const WavProbe& p) {
         EXPECT_EQ(p.vibration->sample_rate_hz, 25600.5);
         EXPECT_DOUBLE_EQ(p.duration_seconds, 10.0 / 25600.5);
         EXPECT_EQ(p.vibration->input_type_codes, (std::vector<std::uint8_t>{0, 1}));
         EXPECT_EQ(p.vibration->input_type_labels, (std::vector<std::string>{"icp", "charge"}));
       }},
      {"0x43 negative rate", make_koh(0x43, [](KohChunk& k) { k.exact_rate_hz = -1.0f; }), 2, false, 25600,
       [](const WavProbe& p) {
         // A negative rate counts as missing, just like NaN in the next row.
         EXPECT_EQ(p.vibration->sample_rate_hz, 25600.0);
         EXPECT_EQ(p.warnings, std::vector<std::string>{kRateWarning});
       }},
      {"0x43 NaN rate", make_koh(0x43, [](KohChunk& k) { k.exact_rate_hz = std::numeric_limits<float>::quiet_NaN(); }),
       2, false, 25600, [](const WavProbe& p) { EXPECT_EQ(p.warnings, std::vector<std::string>{kRateWarning}); }},
      {"0x44 fractional high-pass",
       make_koh(0x44,
                [](KohChunk& k) {
                  // A usable fractional value wins over the integer one, here 0.5 over 2. NaN in
                  // the next row is not usable, so there the integer applies.
                  k.fractional_high_pass_hz = 0.5f;
                  k.high_pass_hz = 2;
                }),
       2, false, 25600, [](const WavProbe& p) { EXPECT_EQ(p.vibration->high_pass_hz, 0.5); }},
      {"0x44 NaN fractional high-pass",
       make_koh(0x44,
                [](KohChunk& k) {
                  k.fractional_high_pass_hz = std::numeric_limits<float>::quiet_NaN();
                  k.high_pass_hz = 2;
                }),
       2, false, 25600, [](const WavProbe& p) { EXPECT_EQ(p.vibration->high_pass_hz, 2.0); }},
      {"0x7F reads like 0x44", make_koh(0x7F, [](KohChunk& k) { k.fractional_high_pass_hz = 0.25f; }), 2, false, 25600,
       [](const WavProbe& p) {
         // The version is reported as stored, although the chunk is decoded by the 0x44 rules.
         EXPECT_EQ(p.vibration->high_pass_hz, 0.25);
         EXPECT_EQ(p.vibration->koh_version, 0x7F);
       }},
      {"four channels with a tacho", make_koh(0x44, [](KohChunk& k) { k.measure_modes = 0x5430; }), 3, true, 25600,
       [](const WavProbe& p) {
         // From the lowest four bits up, 0x5430 holds 0, 3, 4 and 5. The three data channels take
         // the first three; the 5 falls to the tachometer and is dropped. The tachometer comes
         // last in a frame, so its index equals the number of data channels.
         const auto& v = *p.vibration;
         EXPECT_EQ(v.data_channels, 3);
         EXPECT_TRUE(v.has_tacho);
         EXPECT_EQ(v.tacho_channel_index, 3);
         EXPECT_EQ(v.measure_mode_labels, (std::vector<std::string>{"acceleration_m_s2", "envelope", "envelope"}));
       }},
      {"mode 5 and above", make_koh(0x44, [](KohChunk& k) { k.measure_modes = 0x00F5; }), 2, false, 25600,
       [](const WavProbe& p) {
         // 0x00F5 unpacks to 5 and 15, so the highest code that four bits can hold has a label
         // too.
         EXPECT_EQ(p.vibration->measure_mode_labels,
                   (std::vector<std::string>{"rectified_or_bearing_mode", "rectified_or_bearing_mode"}));
       }},
  };
  for (const auto& c : cases) {
    auto r = probe_bytes(with_koh(c.koh, c.channels, c.tacho, c.header_rate));
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    ASSERT_TRUE(r->vibration) << c.name;
    // The check lambdas do not know their row; the trace adds its name to their failures.
    SCOPED_TRACE(c.name);
    c.check(*r);
  }
}

// The whole text is compared, so key order and number form count as well as values. One data
// channel and the tachometer make 8 bytes a frame: 4 frames are 32 bytes, starting at 12 + 24 + 40
// + 8 = 84, in a file of 116.
TEST(WavProbe, JsonKeysInOrder) {
  Recording r = small_recording(1, true, 4);
  // Firmware 0 is treated as absent, hence the null in the text.
  r.koh->firmware = 0;
  r.koh->exact_rate_hz = 25600.0f;
  r.koh->high_pass_hz = 1;
  r.koh->low_pass_hz = 10000;
  auto p = probe_bytes(r.bytes());
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(wav_probe_json(*p),
            "{\"classification\":\"avv711_vibration\",\"fileSizeBytes\":116,\"audioFormat\":3,\"bitsPerSample\":32,"
            "\"channelsTotal\":2,\"sampleRateHeaderHz\":25600,\"byteRate\":204800,\"blockAlign\":8,\"dataOffset\":84,"
            "\"dataSizeBytes\":32,\"sampleFrames\":4,\"durationSeconds\":0.00015625,\"factSampleFrames\":null,"
            "\"vibration\":{\"kohVersion\":68,\"options\":1,\"dataChannels\":1,\"hasTacho\":true,"
            "\"tachoChannelIndex\":1,\"sampleRateHz\":25600,\"highPassHz\":1,\"lowPassHz\":10000,"
            "\"firmwareVersion\":null,\"measureModeCodes\":[0],\"measureModeLabels\":[\"acceleration_m_s2\"],"
            "\"inputTypeCodes\":[0],\"inputTypeLabels\":[\"icp\"],\"samplesAreCalibrated\":true,"
            "\"tachoEncoding\":\"pulse when value > 0.5; fractional sample time = index + (value - 0.8) * 10\"},"
            "\"warnings\":[]}");
}

// In five bytes, offsets 3 and 1 are the last where two and four bytes fit. One further must give
// an error, not a read beyond the body.
TEST(WavProbe, FieldReaders) {
  const Bytes body = {1, 2, 3, 4, 5};
  EXPECT_EQ(*read_wav_field_u16(body, 3), 0x0504);
  EXPECT_EQ(*read_wav_field_u32(body, 1), 0x05040302u);
  EXPECT_EQ(read_wav_field_u16(body, 4).error(), "Truncated WAV field (u16)");
  EXPECT_EQ(read_wav_field_u32(body, 2).error(), "Truncated WAV field (u32)");
  EXPECT_EQ(unpack_measure_mode_codes(0x4321, 7, 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  // Without a mode word the fallback code is repeated once for each channel asked for.
  EXPECT_EQ(unpack_measure_mode_codes(std::nullopt, 7, 2), (std::vector<std::uint8_t>{7, 7}));
}

}  // namespace
}  // namespace korvane::recorder
