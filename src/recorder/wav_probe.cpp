/*
 * Reads the chunk structure of a RIFF/WAVE file and decides what kind of recording it is, without
 * reading the sample data. probe_open_wav walks the chunks once, collecting the format fields, the
 * data location and the raw "koh_" body, and interprets them only after the walk, because chunks
 * may come in any order. parse_koh then decodes the vibration metadata, with fields that depend on
 * the version byte. Structural damage fails the probe, while doubtful but usable values become
 * warnings. The rest maps codes to labels and writes the result as JSON.
 */
#include "recorder/wav_probe.h"

#include <sys/stat.h>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/byte_reader.h"
#include "core/os_error.h"

namespace korvane::recorder {
namespace {

// These limits bound the chunk walk and the buffers sized from lengths in the file. The 20-byte
// minimum for "koh_" covers every field parse_koh reads below version 0x44.
constexpr std::uint32_t kMaxChunks = 1024;
constexpr std::uint32_t kMaxFmtSize = 4096;
constexpr std::uint32_t kMaxKohSize = 4096;
constexpr std::uint32_t kMinKohSize = 20;

// Lists the id as decimal byte values, so that unprintable bytes stay readable in an error
// message: "data" becomes [100, 97, 116, 97].
std::string chunk_id_list(const std::uint8_t* id) {
  std::string s = "[";
  for (int i = 0; i < 4; ++i) {
    if (i) s += ", ";
    s += std::to_string(id[i]);
  }
  return s + "]";
}

bool positive_finite(float v) { return std::isfinite(v) && v > 0.0f; }

// Parses the "koh_" body of a correctly framed float file; fills the vibration metadata and
// returns the effective rate's warning, if any.
Result<std::optional<std::string>> parse_koh(std::span<const std::uint8_t> koh, const WavProbe& probe,
                                             VibrationMetadata& vib) {
  KORVANE_TRY(const std::uint16_t options, read_wav_field_u16(koh, 0));
  // Indexed directly, which relies on the caller having refused a body shorter than kMinKohSize.
  const std::uint8_t version = koh[2];
  const bool tacho = (options & 1u) != 0;
  // The tachometer, when bit 0 of the options is set, takes the last channel. Four channels with
  // it give three data channels and tachometer index 3; a single channel with it leaves none and
  // is refused.
  const int data_channels = int{probe.channels_total} - (tacho ? 1 : 0);
  if (data_channels < 1 || data_channels > 4 || (data_channels == 4 && tacho))
    return fail("Invalid AVV-711 data/tacho channel combination: " + std::to_string(probe.channels_total) +
                " total, tacho=" + (tacho ? "true" : "false"));
  // Version 0x44 adds a field at bytes 20 to 23, which the general 20-byte minimum would not
  // cover.
  if (version >= 0x44 && koh.size() < 32) return fail("koh_ v0x44+ requires 32 bytes");

  vib.koh_version = version;
  vib.options = options;
  vib.has_tacho = tacho;
  vib.data_channels = static_cast<std::uint16_t>(data_channels);
  if (tacho) vib.tacho_channel_index = static_cast<std::uint16_t>(probe.channels_total - 1);

  float exact_rate = 0.0f;
  std::optional<std::uint16_t> mode_word;
  if (version >= 0x42) {
    KORVANE_TRY(const std::uint32_t bits, read_wav_field_u32(koh, 12));
    exact_rate = std::bit_cast<float>(bits);
    KORVANE_TRY(const std::uint16_t word, read_wav_field_u16(koh, 8));
    // In version 0x42 a zero mode word counts as absent; from 0x43 on, zero is a real value that
    // gives each channel code 0. The distinction also decides below whether the exact rate is
    // used.
    if (version >= 0x43 || word != 0) mode_word = word;
  }
  // Without a mode word, all data channels share the code in bits 8 to 10 of the options: 0x0201
  // gives code 2 to each, and its bit 0 marks a tachometer.
  vib.measure_mode_codes =
      unpack_measure_mode_codes(mode_word, static_cast<std::uint8_t>((options >> 8) & 7u), vib.data_channels);

  const double header_rate = static_cast<double>(probe.sample_rate_header_hz);
  std::optional<std::string> warning;
  static constexpr const char* kRateWarning =
      "Missing/unreliable exact sampling rate in koh_; using rounded fmt sample rate";
  // Versions before 0x42 use the header rate without a warning, since no exact rate is read for
  // them. From 0x42 on, the exact rate counts only if it is positive and finite and a mode word is
  // present.
  if (version < 0x42) {
    vib.sample_rate_hz = header_rate;
  } else if (!mode_word || !positive_finite(exact_rate)) {
    vib.sample_rate_hz = header_rate;
    warning = kRateWarning;
  } else {
    vib.sample_rate_hz = static_cast<double>(exact_rate);
  }

  // Before version 0x43 this stays empty, and each channel gets the default input code 2.
  std::optional<std::uint16_t> input_word;
  if (version >= 0x43) {
    KORVANE_TRY(const std::uint16_t word, read_wav_field_u16(koh, 16));
    input_word = word;
  }
  vib.input_type_codes = unpack_input_type_codes(input_word, vib.data_channels);

  // Before version 0x40 the pass band is not read but derived from the header rate: the upper
  // limit is 6250 Hz above 12000 Hz, and 3125 Hz at 12000 Hz or below.
  if (version < 0x40) {
    vib.high_pass_hz = 1.0;
    vib.low_pass_hz = probe.sample_rate_header_hz > 12000 ? 6250.0 : 3125.0;
  } else {
    KORVANE_TRY(const std::uint16_t hp, read_wav_field_u16(koh, 4));
    KORVANE_TRY(const std::uint16_t lp, read_wav_field_u16(koh, 6));
    vib.high_pass_hz = hp;
    vib.low_pass_hz = lp;
    if (version >= 0x44) {
      KORVANE_TRY(const std::uint32_t bits, read_wav_field_u32(koh, 20));
      const float frac = std::bit_cast<float>(bits);
      // The float can hold a cut such as 0.5 Hz that the 16-bit field cannot. If it is zero,
      // negative or not finite, the integer value set above stays.
      if (positive_finite(frac)) vib.high_pass_hz = static_cast<double>(frac);
    }
  }
  if (version >= 0x42) {
    KORVANE_TRY(const std::uint16_t fw, read_wav_field_u16(koh, 10));
    // Zero leaves the version unset rather than reporting it as 0.
    if (fw != 0) vib.firmware_version = fw;
  }
  // The labels are derived from the codes, so both code lists must be final by this point.
  vib.measure_mode_labels = measure_mode_labels(vib.measure_mode_codes);
  vib.input_type_labels = input_type_labels(vib.input_type_codes);
  vib.samples_are_calibrated = true;
  return warning;
}

}  // namespace

std::string_view classification_text(WavClassification c) {
  switch (c) {
    case WavClassification::Avv711Vibration: return "avv711_vibration";
    case WavClassification::GenericWav: return "generic_wav";
    case WavClassification::UnsupportedWav: break;
  }
  return "unsupported_wav";
}

Result<std::uint16_t> read_wav_field_u16(std::span<const std::uint8_t> body, std::size_t offset) {
  // The offset is compared first so that the subtraction cannot wrap. In a 20-byte body offset 18
  // is the last valid one; 19 leaves a single byte and fails.
  if (offset > body.size() || body.size() - offset < 2) return fail("Truncated WAV field (u16)");
  return load_le16(body.data() + offset);
}

Result<std::uint32_t> read_wav_field_u32(std::span<const std::uint8_t> body, std::size_t offset) {
  if (offset > body.size() || body.size() - offset < 4) return fail("Truncated WAV field (u32)");
  return load_le32(body.data() + offset);
}

// Each channel takes four bits, the first channel the lowest: 0x0021 for three channels gives 1,
// 2, 0. The word has room for four codes, which matches the limit on data channels in parse_koh.
std::vector<std::uint8_t> unpack_measure_mode_codes(std::optional<std::uint16_t> word, std::uint8_t default_code,
                                                    std::uint16_t data_channels) {
  std::vector<std::uint8_t> codes(data_channels, default_code);
  if (word)
    for (std::uint16_t i = 0; i < data_channels; ++i)
      codes[i] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(*word) >> (4 * i)) & 15u);
  return codes;
}

std::vector<std::uint8_t> unpack_input_type_codes(std::optional<std::uint16_t> word, std::uint16_t data_channels) {
  // The input-type word has the same four-bit layout; only the default differs.
  return unpack_measure_mode_codes(word, 2, data_channels);
}

// Codes 3 and 4 share one label, so a code cannot be recovered from its label.
std::string_view measure_mode_label(std::uint8_t code) {
  switch (code) {
    case 0: return "acceleration_m_s2";
    case 1: return "velocity_mm_s";
    case 2: return "displacement_um";
    case 3:
    case 4: return "envelope";
    default: return "rectified_or_bearing_mode";
  }
}

std::string_view input_type_label(std::uint8_t code) {
  switch (code) {
    case 0: return "icp";
    case 1: return "charge";
    case 2: return "ac_voltage";
    default: return "unknown";
  }
}

// Keeps order and length, so label i belongs to code i.
std::vector<std::string> measure_mode_labels(std::span<const std::uint8_t> codes) {
  std::vector<std::string> out;
  for (std::uint8_t c : codes) out.emplace_back(measure_mode_label(c));
  return out;
}

std::vector<std::string> input_type_labels(std::span<const std::uint8_t> codes) {
  std::vector<std::string> out;
  for (std::uint8_t c : codes) out.emplace_back(input_type_label(c));
  return out;
}

Result<void> read_exact_at(const ReadFile& file, std::uint64_t offset, void* buf, std::size_t n) {
  return file.read_exact_at(offset, buf, n);
}

Result<WavProbe> probe_wav_file(const std::string& path) {
  auto file = ReadFile::open(path);
  if (!file.ok()) return fail("Cannot open WAV file: " + file.error());
  return probe_open_wav(*file);
}

Result<WavProbe> probe_open_wav(const ReadFile& file) {
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return fail(last_os_error());
  // A size of zero or below becomes 0 and fails the next test, rather than wrapping to a huge
  // unsigned length.
  const std::uint64_t length = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  if (length < 12) return fail("File too short for RIFF/WAVE");

  std::uint8_t head[12];
  KORVANE_TRY_VOID(read_exact_at(file, 0, head, sizeof head));
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return fail("Not a little-endian RIFF/WAVE file");
  const std::uint64_t riff = load_le32(head + 4);
  // The declared size excludes the 8 bytes of id and length. It is held in 64 bits, so adding 8
  // cannot overflow. A file longer than declared is accepted, and the bytes past riff_end are not
  // walked.
  if (riff + 8 > length)
    return fail("Truncated RIFF: declared " + std::to_string(riff + 8) + " bytes, actual " + std::to_string(length));
  if (riff < 4) return fail("Invalid RIFF length");
  const std::uint64_t riff_end = riff + 8;

  WavProbe probe;
  probe.file_size_bytes = length;
  bool have_fmt = false, have_data = false;
  std::vector<std::uint8_t> koh;
  bool have_koh = false;

  std::uint64_t pos = 12;
  std::uint32_t count = 0;
  // Equivalent to pos + 8 <= riff_end, meaning a whole chunk header still fits. With a declared
  // size of 36 the last possible header starts at 36; fewer than 8 leftover bytes are ignored.
  while (pos <= riff) {
    if (++count > kMaxChunks) return fail("Too many RIFF chunks");
    std::uint8_t hdr[8];
    KORVANE_TRY_VOID(read_exact_at(file, pos, hdr, sizeof hdr));
    const std::uint32_t size = load_le32(hdr + 4);
    const std::uint64_t body = pos + 8;
    // Checked before any body is read, so each chunk accepted below lies within the declared RIFF
    // range.
    if (body + size > riff_end) return fail("RIFF chunk " + chunk_id_list(hdr) + " exceeds file boundary");
    if (std::memcmp(hdr, "fmt ", 4) == 0) {
      if (have_fmt) return fail("Duplicate fmt chunk");
      // 16 bytes cover the six fields read below; an extension is read into the buffer but not
      // interpreted.
      if (size < 16 || size > kMaxFmtSize) return fail("Unsupported fmt chunk size: " + std::to_string(size));
      std::vector<std::uint8_t> fmt(size);
      KORVANE_TRY_VOID(read_exact_at(file, body, fmt.data(), fmt.size()));
      probe.audio_format = load_le16(fmt.data());
      probe.channels_total = load_le16(fmt.data() + 2);
      probe.sample_rate_header_hz = load_le32(fmt.data() + 4);
      probe.byte_rate = load_le32(fmt.data() + 8);
      probe.block_align = load_le16(fmt.data() + 12);
      probe.bits_per_sample = load_le16(fmt.data() + 14);
      have_fmt = true;
    } else if (std::memcmp(hdr, "koh_", 4) == 0) {
      if (have_koh) return fail("Duplicate koh_ chunk");
      if (size < kMinKohSize || size > kMaxKohSize) return fail("Invalid koh_ chunk length: " + std::to_string(size));
      // Only stored here: parsing needs the channel count and header rate, and the fmt chunk may
      // come later.
      koh.resize(size);
      KORVANE_TRY_VOID(read_exact_at(file, body, koh.data(), koh.size()));
      have_koh = true;
    } else if (std::memcmp(hdr, "data", 4) == 0) {
      // The first data chunk wins and later ones are skipped, whereas a second fmt or "koh_" chunk
      // is an error.
      if (!have_data) {
        probe.data_offset = body;
        probe.data_size_bytes = size;
        have_data = true;
      }
    } else if (std::memcmp(hdr, "fact", 4) == 0) {
      if (!probe.fact_sample_frames && size >= 4) {
        std::uint8_t f[4];
        KORVANE_TRY_VOID(read_exact_at(file, body, f, sizeof f));
        probe.fact_sample_frames = load_le32(f);
      }
    }
    // RIFF chunks are padded to an even length, and the size field leaves the pad byte out: a
    // 7-byte body advances by 8.
    pos = body + size + (size & 1u);
  }

  if (!have_fmt) return fail("Missing WAV fmt chunk");
  if (!have_data) return fail("Missing WAV data chunk");
  // Must come before the remainder and divisions below, which use the block alignment and the rate
  // as divisors.
  if (probe.channels_total == 0 || probe.sample_rate_header_hz == 0 || probe.block_align == 0)
    return fail("Invalid WAV channels, sample rate or block alignment");
  if (probe.data_size_bytes % probe.block_align != 0) return fail("WAV data is not a whole number of sample frames");
  probe.sample_frames = probe.data_size_bytes / probe.block_align;
  // A differing fact count only adds a warning, because the frame count comes from the data chunk
  // size. An empty data chunk is valid and gives zero frames.
  if (probe.fact_sample_frames && *probe.fact_sample_frames != probe.sample_frames)
    probe.warnings.push_back("fact sample frames (" + std::to_string(*probe.fact_sample_frames) +
                             ") differ from data sample frames (" + std::to_string(probe.sample_frames) +
                             "); using data size");

  // Format 3 is IEEE float. The frame must be packed without padding, so three channels need a
  // block alignment of exactly 12.
  const bool float_framed = probe.audio_format == 3 && probe.bits_per_sample == 32 &&
                            std::uint32_t{probe.channels_total} * 4 == probe.block_align;
  double rate = static_cast<double>(probe.sample_rate_header_hz);
  if (float_framed && have_koh) {
    VibrationMetadata vib;
    // An error in the "koh_" body fails the whole probe; the file does not fall back to a generic
    // WAV.
    KORVANE_TRY(std::optional<std::string> warning, parse_koh(koh, probe, vib));
    if (warning) probe.warnings.push_back(std::move(*warning));
    rate = vib.sample_rate_hz;
    probe.vibration = std::move(vib);
    probe.classification = WavClassification::Avv711Vibration;
  } else if (float_framed) {
    probe.classification = WavClassification::GenericWav;
  } else {
    probe.classification = WavClassification::UnsupportedWav;
    if (have_koh)
      probe.warnings.push_back("koh_ present, but WAV is not correctly framed IEEE float32; not accepted as AVV-711");
  }
  // Uses the effective rate, which may be the exact one from "koh_" rather than the header's. It
  // is above zero on either path.
  probe.duration_seconds = static_cast<double>(probe.sample_frames) / rate;
  return probe;
}

void write_json(JsonWriter& w, const WavProbe& p) {
  w.begin_object();
  w.field("classification", classification_text(p.classification));
  w.field("fileSizeBytes", p.file_size_bytes);
  w.field("audioFormat", p.audio_format);
  w.field("bitsPerSample", p.bits_per_sample);
  w.field("channelsTotal", p.channels_total);
  w.field("sampleRateHeaderHz", p.sample_rate_header_hz);
  w.field("byteRate", p.byte_rate);
  w.field("blockAlign", p.block_align);
  w.field("dataOffset", p.data_offset);
  w.field("dataSizeBytes", p.data_size_bytes);
  w.field("sampleFrames", p.sample_frames);
  w.field("durationSeconds", p.duration_seconds);
  w.field("factSampleFrames", p.fact_sample_frames);
  // The key is written in every case, with null for a file without vibration metadata, so a reader
  // can rely on its presence.
  w.key("vibration");
  if (!p.vibration) {
    w.null();
  } else {
    const VibrationMetadata& v = *p.vibration;
    w.begin_object();
    w.field("kohVersion", v.koh_version);
    w.field("options", v.options);
    w.field("dataChannels", v.data_channels);
    w.field("hasTacho", v.has_tacho);
    w.field("tachoChannelIndex", v.tacho_channel_index);
    w.field("sampleRateHz", v.sample_rate_hz);
    w.field("highPassHz", v.high_pass_hz);
    w.field("lowPassHz", v.low_pass_hz);
    w.field("firmwareVersion", v.firmware_version);
    w.key("measureModeCodes").begin_array();
    for (std::uint8_t c : v.measure_mode_codes) w.value(c);
    w.end_array();
    w.key("measureModeLabels").string_array(v.measure_mode_labels);
    w.key("inputTypeCodes").begin_array();
    for (std::uint8_t c : v.input_type_codes) w.value(c);
    w.end_array();
    w.key("inputTypeLabels").string_array(v.input_type_labels);
    w.field("samplesAreCalibrated", v.samples_are_calibrated);
    // A fixed description of the pulse encoding, written even when hasTacho is false.
    w.field("tachoEncoding", kTachoEncoding);
    w.end_object();
  }
  w.key("warnings").string_array(p.warnings);
  w.end_object();
}

std::string wav_probe_json(const WavProbe& probe) {
  JsonWriter w(1024);
  write_json(w, probe);
  return w.take();
}

}  // namespace korvane::recorder
