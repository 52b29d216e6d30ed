/*
 * Recognises and decodes the big-endian 795M107B spectrum file. Both the probe and the reader go
 * through load(), which bounds how much is read, and check_header(), which ties the sizes stated
 * in the header to the file's real length. That exact match is what lets the decoder index the
 * line arrays and the trailer without further bounds checks, so the header must be accepted before
 * anything else is decoded. The device block then supplies the unit, the filter and the divisor
 * for the raw lines.
 */
#include "readers/legacy_795m_fft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "core/byte_reader.h"
#include "core/file_read.h"
#include "core/number_format.h"
#include "core/path_name.h"
#include "core/text.h"

namespace korvane::readers {
namespace {

// The raw lines start at this offset, behind the 10-byte header and the 22-byte device block.
constexpr std::size_t kHeaderAndDeviceBytes = 32;
constexpr std::size_t kFixedBytes = 40;  // header, device block and trailer
constexpr std::size_t kDeviceBytes = 22;
// The device name in messages and in the channel description is written in Cyrillic letters.
constexpr const char* kDevice = "795М107В";

std::string read_error(const std::string& description) { return "Не може да се прочете файлът: " + description; }

float bef32(const std::uint8_t* p) { return std::bit_cast<float>(load_be32(p)); }

std::string dec(std::uint64_t v) { return std::to_string(v); }

// `prefix` holds at least the first 40 bytes of a file of `length` bytes (or the whole file when
// shorter).
Result<Legacy795mHeader> check_header(std::span<const std::uint8_t> prefix, std::uint64_t length) {
  // The two sizes are tested separately because `length` is the size of the file, while `prefix`
  // may hold only its beginning.
  if (length < kFixedBytes || prefix.size() < kFixedBytes) {
    return fail("Файлът е твърде малък за стария " + std::string(kDevice) + " формат.");
  }
  const std::uint8_t* p = prefix.data();
  Legacy795mHeader h;
  h.bufferCount = load_be16(p);
  h.parameterBufferBytes = load_be16(p + 2);
  h.rawIntBufferBytes = load_be16(p + 4);
  h.floatBufferBytes = load_be16(p + 6);
  h.linesFFT = load_be16(p + 8);
  const std::string device(kDevice);
  if (h.bufferCount != 2) {
    return fail("Невалиден buffer count " + dec(h.bufferCount) + " за " + device + " (очаква се 2).");
  }
  if (h.parameterBufferBytes != kDeviceBytes) {
    return fail("Невалиден device buffer " + dec(h.parameterBufferBytes) + " bytes за " + device + " (очакват се " +
                dec(kDeviceBytes) + ").");
  }
  if (h.linesFFT == 0) return fail("Невалиден брой FFT линии 0 за " + device + ".");
  const std::size_t L = h.linesFFT;
  // The products are computed in size_t and do not wrap at 16 bits: L = 16384 asks for 65536 float
  // bytes, which no 16-bit word can state, so it is refused here. For L = 400 the words must be
  // 800 and 1600.
  if (h.rawIntBufferBytes != 2 * L || h.floatBufferBytes != 4 * L) {
    return fail("Размерите на " + device + " data buffers не съответстват на " + dec(L) +
                " FFT линии: int=" + dec(h.rawIntBufferBytes) + " (очаква се " + dec(2 * L) +
                "), float=" + dec(h.floatBufferBytes) + " (очаква се " + dec(4 * L) + ").");
  }
  // With L = 400 this is 800 + 1600 + 40 = 2440 bytes. Longer files are refused as well as shorter
  // ones, which also helps to tell this format from others with the same extension.
  const std::uint64_t expected = std::uint64_t{h.rawIntBufferBytes} + h.floatBufferBytes + kFixedBytes;
  if (length != expected) {
    return fail("Размерът на файла " + dec(length) + " bytes не съответства на " + device + " header-а (очакват се " +
                dec(expected) + ").");
  }
  return h;
}

// The file's bytes: all of them, or, for a file longer than any valid one, only the first 40
// (`length` is then the file's real size).
struct Loaded {
  std::vector<std::uint8_t> bytes;
  std::uint64_t length = 0;
};

// The flag matters only for a file above the size limit: without it the result carries the length
// and no bytes, which is enough for the probe; with it the fixed 40 bytes are read too, so that
// check_header() can word the refusal.
Result<Loaded> load(const std::string& path, bool read_oversized_prefix) {
  auto opened = open_regular_file(path);
  if (!opened.ok()) return fail(read_error(opened.error()));
  const ReadFile& file = *opened;
  Loaded loaded;
  loaded.length = file.size();
  std::size_t want = static_cast<std::size_t>(std::min(loaded.length, kLegacy795mMaxFileBytes));
  if (loaded.length > kLegacy795mMaxFileBytes) {
    if (!read_oversized_prefix) return loaded;
    want = kFixedBytes;
  }
  auto bytes = file.read_prefix(want);
  if (!bytes.ok()) return fail(read_error(bytes.error()));
  loaded.bytes = std::move(bytes).value();
  // A file that shrank since it was opened is judged by what could be read.
  if (loaded.length <= kLegacy795mMaxFileBytes) loaded.length = loaded.bytes.size();
  return loaded;
}

// `mode` indexes the text unchecked, so it must be 0 to 2, as parse_legacy_795m_device() ensures.
char mode_letter(std::uint8_t mode) { return "AVS"[mode]; }

const char* mode_unit(std::uint8_t mode) {
  switch (mode) {
    case 0: return "m/s²";
    case 1: return "mm/s";
    default: return "µm";
  }
}

std::string hex4(std::uint16_t v) { return "0x" + format_hex_upper(v, 4); }

}  // namespace

// The span's size is taken as the file's length, so a mere prefix of a valid file is refused.
Result<Legacy795mHeader> parse_legacy_795m_header(std::span<const std::uint8_t> content) {
  return check_header(content, content.size());
}

// Repeats a size check of its own, because the fields are read at fixed offsets up to byte 31.
Result<Legacy795mDevice> parse_legacy_795m_device(std::span<const std::uint8_t> content) {
  if (content.size() < kHeaderAndDeviceBytes) {
    return fail("Файлът е твърде малък за стария " + std::string(kDevice) + " формат.");
  }
  const std::uint8_t* p = content.data();
  Legacy795mDevice d;
  d.measurementMode = p[10];
  d.amplifierIndex = p[11];
  // The four filter words stand at bytes 12, 14, 16 and 18; the first three follow the order of
  // the measurement modes.
  for (std::size_t i = 0; i < 4; ++i) d.lpfHz[i] = load_be16(p + 12 + 2 * i);
  d.sensitivity = bef32(p + 20);
  d.storedRms = bef32(p + 24);
  d.storedPeakToPeak = bef32(p + 28);
  const std::string device(kDevice);
  if (d.measurementMode > 2) {
    return fail("Неподдържан measurement mode " + dec(d.measurementMode) + " в " + device +
                " (очаква се 0=A, 1=V или 2=S).");
  }
  // The decoder divides the raw lines by the sensitivity, so zero must not get past this point.
  if (!std::isfinite(d.sensitivity) || !(d.sensitivity > 0)) {
    return fail("Невалидна sensor sensitivity " + format_float(d.sensitivity) + " в " + device + ".");
  }
  if (!std::isfinite(d.storedRms) || d.storedRms < 0) {
    return fail("Невалиден RMS " + format_float(d.storedRms) + " в " + device + ".");
  }
  return d;
}

// A header that fails its check is an answer, not an error: the message is dropped and false
// returned. Only a failure of load() reaches the caller.
Result<bool> probe_legacy_795m(const std::string& path) {
  KORVANE_TRY(Loaded loaded, load(path, false));
  if (loaded.length > kLegacy795mMaxFileBytes) return false;
  return check_header(loaded.bytes, loaded.length).ok();
}

namespace {

// The Measurement of a whole file's content; `path` names the file only.
Result<Measurement> decode_legacy_795m_fft(std::span<const std::uint8_t> content, const std::string& path) {
  KORVANE_TRY(Legacy795mHeader header, parse_legacy_795m_header(content));
  KORVANE_TRY(Legacy795mDevice device, parse_legacy_795m_device(content));
  const std::string device_name(kDevice);
  const std::size_t L = header.linesFFT;
  const std::uint8_t* p = content.data();
  // For L = 400 the trailer starts at 32 + 2400 = 2432 and its 8 bytes end exactly at 2440. It
  // holds the upper frequency as a float, then two 16-bit words, the lower frequency and the
  // stored checksum.
  const std::size_t trailer = kHeaderAndDeviceBytes + 6 * L;  // inside the content by the size rule

  const double upper = static_cast<double>(bef32(p + trailer));
  const double lower = static_cast<double>(load_be16(p + trailer + 4));
  const std::uint16_t crc = load_be16(p + trailer + 6);
  if (!std::isfinite(upper) || !(upper > 0)) {
    return fail("Невалидна горна честота " + format_double(upper) + " Hz в " + device_name + ".");
  }
  if (!(lower < upper)) {
    return fail("Невалиден честотен диапазон " + format_double(lower) + ".." + format_double(upper) + " Hz в " +
                device_name + ".");
  }
  // Line i lies at i × dF, so the last line stays one step below `upper`: 1000 Hz over 400 lines
  // gives dF = 2.5 and a last line at 997.5 Hz.
  const double dF = upper / static_cast<double>(L);
  const double s = static_cast<double>(device.sensitivity);

  MeasurementChannel ch;
  ch.x.reserve(L);
  ch.y.reserve(L);
  double max_error = 0;
  const std::uint8_t* raw = p + kHeaderAndDeviceBytes;
  const std::uint8_t* floats = raw + 2 * L;
  for (std::size_t i = 0; i < L; ++i) {
    const double v = static_cast<double>(bef32(floats + 4 * i));
    // One non-finite amplitude refuses the whole file, even on a line below the lower frequency
    // that would not be shown.
    if (!std::isfinite(v)) {
      return fail("Невалидна float amplitude на FFT линия " + dec(i) + " в " + device_name + ".");
    }
    // The raw word is signed: 0xFFFF reads as -1, not 65535.
    const double r = static_cast<double>(static_cast<std::int16_t>(load_be16(raw + 2 * i)));
    // Compares the stored float with the raw value scaled by the sensitivity; raw 250 at
    // sensitivity 100 should stand beside 2.5. The largest difference over all L lines is reported
    // in the metadata and refuses nothing.
    const double e = std::fabs(v - r / s);
    if (e > max_error) max_error = e;
    const double f = static_cast<double>(i) * dF;
    if (f + dF * 1e-9 >= lower) {
      ch.x.push_back(f);
      ch.y.push_back(v);
    }
  }

  const std::uint8_t mode = device.measurementMode;
  const std::string letter(1, mode_letter(mode));
  // The mode selects among the first three filters only; the fourth is reported in the metadata
  // but is never the working one.
  const std::uint16_t working_lpf = device.lpfHz[mode];

  ch.id = "ch1";
  ch.name = "Channel 1";
  ch.dataType = "spectrum";
  ch.xUnit = "Hz";
  ch.yUnit = mode_unit(mode);
  ch.amplitudeType = "RMS";
  ch.storedRms = static_cast<double>(device.storedRms);
  ch.description = device_name + " FFT · " + letter + " mode · " + dec(L) + " lines";
  const std::string sensitivity = format_fixed(static_cast<double>(device.sensitivity), 9);
  const std::string stored_rms = format_fixed(static_cast<double>(device.storedRms), 9);
  const std::string stored_p2p = format_fixed(static_cast<double>(device.storedPeakToPeak), 9);
  const std::string df_text = format_fixed(dF, 9);
  ch.metadata = {
      {"amplifierIndex", dec(device.amplifierIndex)},
      {"amplitudeMode", letter},
      {"dF", df_text},
      {"displayedPointCount", dec(ch.x.size())},
      {"linesFFT", dec(L)},
      {"measurementFunction", "FFT"},
      {"rawIntVsFloatMaxError", format_fixed(max_error, 12)},
      {"sensitivity", sensitivity},
      {"spectrumAmplitudeBasis", "RMS (validated from provided files: RSS of spectrum agrees with stored overall RMS)"},
      {"storedPeakToPeak", stored_p2p},
      {"storedRms", stored_rms},
  };

  Measurement m;
  m.fileName = measurement_file_name(path);
  m.format = "fft";
  m.metadata = {
      {"LPF_3_Hz", dec(device.lpfHz[3])},
      {"LPF_A_Hz", dec(device.lpfHz[0])},
      {"LPF_S_Hz", dec(device.lpfHz[2])},
      {"LPF_V_Hz", dec(device.lpfHz[1])},
      {"amplifierIndex", dec(device.amplifierIndex)},
      {"bufferCount", dec(header.bufferCount)},
      {"dF_Hz", df_text},
      {"endianness", "Big-endian"},
      {"fileCrcStored", hex4(crc)},
      {"floatBufferBytes", dec(header.floatBufferBytes)},
      {"format", "795M107B legacy FFT"},
      {"linesFFT", dec(L)},
      {"lowerFrequency_Hz", format_fixed(lower, 6)},
      {"measurementMode", letter},
      {"measurementTimeStatus", "not stored in this binary format"},
      {"parameterBufferBytes", dec(header.parameterBufferBytes)},
      {"parserVersion", "795M107B parser 1 2026-08-14"},
      {"rawIntBufferBytes", dec(header.rawIntBufferBytes)},
      {"sensitivity", sensitivity},
      {"storedPeakToPeak", stored_p2p},
      {"storedRms", stored_rms},
      {"upperFrequency_Hz", format_fixed(upper, 9)},
      {"workingLPF_Hz", dec(working_lpf)},
  };
  m.channels.push_back(std::move(ch));
  return m;
}

}  // namespace

Result<Measurement> read_legacy_795m_fft(const std::string& path) {
  KORVANE_TRY(Loaded loaded, load(path, true));
  // For a file within the limit load() sets `length` to the number of bytes read, so the two
  // differ only when just the prefix of an oversized file was loaded.
  if (loaded.length != loaded.bytes.size()) {
    // Longer than any valid file: the header check refuses it by its length.
    KORVANE_TRY_VOID(check_header(loaded.bytes, loaded.length));
  }
  return decode_legacy_795m_fft(loaded.bytes, path);
}

}  // namespace korvane::readers
