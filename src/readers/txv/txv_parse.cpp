/*
 * Turns a TXV file or a file image in memory into a Measurement in two steps: first the bytes and
 * a chosen header, then the channels, warnings and metadata decoded from them. `read_image`
 * supplies the first step for files and keeps bytes, length and header consistent even when the
 * file shrinks during reading. `decode_image` is shared by both entry points and works on the
 * bytes alone, so it relies on the first step having loaded the data and the CRC after it. The
 * length travels separately because the bytes may stop before a trailing footer.
 */
#include "readers/txv/txv_parse.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "core/file_read.h"
#include "core/number_format.h"
#include "core/os_error.h"
#include "core/path_name.h"
#include "readers/measurement.h"
#include "readers/txv/txv_channels.h"

namespace korvane::readers::txv {
namespace {

constexpr std::size_t kHeadBytes = kMaxHeaderOffset + kDataStart;  // every header candidate's bytes

std::string num(std::uint64_t v) { return std::to_string(v); }
std::string hex_crc(std::uint16_t v) { return "0x" + format_hex_upper(v, 4); }

Failure read_failure(const std::string& os_text) { return fail("Не може да се прочете файлът: " + os_text); }

// The file's bytes as far as the chosen header reaches (at least its head), its length, its header.
struct TxvImage {
  std::vector<std::uint8_t> bytes;
  std::uint64_t length = 0;
  TxvHeaderProbe header;
};

// `length` is the size of the whole file and may exceed `bytes`, which can hold just its head; the
// minimum size is therefore tested on `length`.
Result<TxvHeaderProbe> scan_image(std::span<const std::uint8_t> bytes, std::uint64_t length) {
  if (length < kMinFileBytes) return fail("Файлът е твърде малък за TXV FFT: " + num(length) + " bytes");
  return scan_txv_header(bytes, length);
}

// Reads a stream (no size known) to its end, refusing one longer than any layout.
Result<std::vector<std::uint8_t>> read_stream(const ReadFile& f) {
  std::vector<std::uint8_t> bytes;
  constexpr std::size_t kChunk = 1 << 16;
  for (;;) {
    // Each round grows the buffer by one chunk, reads into the new tail and trims it to what
    // arrived.
    const std::size_t at = bytes.size();
    bytes.resize(at + kChunk);
    Result<std::size_t> got = f.read_at(at, bytes.data() + at, kChunk);
    if (!got.ok()) return read_failure(got.error());
    bytes.resize(at + *got);
    // A short count is taken as the end of the stream; a stream ending exactly on a chunk boundary
    // needs one more round, which reads 0 bytes.
    if (*got < kChunk) return bytes;
    // Keeps an endless stream from filling memory: after a full chunk the total is compared with
    // the largest layout.
    if (bytes.size() > kMaxTxvLayoutBytes) return read_failure(os_error_text(EFBIG));
  }
}

Result<TxvImage> read_image(const std::string& path, FileKey* key) {
  Result<ReadFile> opened = ReadFile::open(path);
  if (!opened.ok()) return read_failure(opened.error());
  const ReadFile& f = *opened;
  // Filled before the directory test and the reads, so the caller gets the identity of an opened
  // file even if parsing then fails.
  if (key) *key = FileKey{static_cast<std::uint64_t>(f.info().st_dev), static_cast<std::uint64_t>(f.info().st_ino)};
  // Must come before the `is_regular` test, because a directory is not a regular file and would
  // otherwise be read as a stream.
  if (S_ISDIR(f.info().st_mode)) return read_failure(os_error_text(EISDIR));

  TxvImage img;
  if (!f.is_regular()) {
    KORVANE_TRY(img.bytes, read_stream(f));
    img.length = img.bytes.size();
  } else {
    img.length = f.size();
    // The first read takes just the head, enough for every header candidate; a file shorter than
    // that is read whole.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(img.length, kHeadBytes));
    img.bytes.resize(want);
    Result<std::size_t> got = f.read_at(0, img.bytes.data(), want);
    if (!got.ok()) return read_failure(got.error());
    if (*got < want) {  // the file shrank since its size was taken: what was read is all of it
      img.bytes.resize(*got);
      img.length = *got;
    }
  }
  // The scan gets the full length along with the head, so declared sizes can be judged against the
  // file although its data is not loaded yet.
  KORVANE_TRY(img.header, scan_image(img.bytes, img.length));
  // The two extra bytes are the stored CRC, which directly follows the last data buffer.
  const std::uint64_t end = img.header.data_end() + 2;
  if (img.bytes.size() < end) {
    // The bytes already held stay in place, and the second read fills just the part from `at` to
    // `end`.
    const std::size_t at = img.bytes.size();
    img.bytes.resize(static_cast<std::size_t>(end));
    Result<std::size_t> got = f.read_at(at, img.bytes.data() + at, img.bytes.size() - at);
    if (!got.ok()) return read_failure(got.error());
    if (at + *got < end) {  // shrank meanwhile: the bytes now hold the whole file
      img.bytes.resize(at + *got);
      img.length = img.bytes.size();
      // The header was chosen against the old length, so it is chosen again for the shorter one;
      // keeping the first could leave its data end beyond the bytes held.
      KORVANE_TRY(img.header, scan_image(img.bytes, img.length));
    }
  }
  return img;
}

void add_file_metadata(MetadataMap& md, const TxvHeaderProbe& h, const std::vector<MeasurementChannel>& channels,
                       std::uint16_t file_crc) {
  const TxvParameters& p = h.parameters;
  // The channels decide how `dF` is reported below, so they must be built before this is called.
  bool has_spectrum = false, has_time = false;
  for (const auto& c : channels) {
    has_spectrum = has_spectrum || c.dataType == "spectrum";
    has_time = has_time || c.dataType == "time";
  }
  md["format"] = "TXV/C911 FFT";
  md["parserVersion"] = std::string(kParserVersion);
  md["endianness"] = h.byteOrder == ByteOrder::little ? "Little-endian" : "Big-endian";
  md["headerOffset"] = num(h.headerOffset);
  md["headerScore"] = std::to_string(h.score);
  md["headerLayout"] = std::string(layout_text(h.layout));
  md["rawBuf1Field"] = num(h.rawBuf1Field);
  md["bufferCount"] = num(h.bufferCount);
  md["parameterBufferBytes"] = num(h.parameterBufferBytes);
  md["declaredData1Bytes"] = num(h.data1Bytes);
  md["declaredData2Bytes"] = num(h.data2Bytes);
  md["data1Bytes"] = num(h.data1Bytes);
  md["data2Bytes"] = num(h.data2Bytes);
  md["derivedBufferSizes"] = "false";
  md["legacyLinesFFT"] = num(h.linesFFT);
  md["pwr2"] = num(p.pwr2);
  if (has_spectrum) md["dF_Hz"] = format_fixed(p.dF, 9);
  if (has_time) {
    // For time waveforms the `dF` field holds the time step in seconds: 0.001 gives a step of 1 ms
    // and a sample rate of 1000 Hz.
    const double dt = p.dF;
    md["timeStep_s"] = format_fixed(dt, 12);
    md["timeStep_ms"] = format_fixed(1000.0 * dt, 9);
    md["sampleRate_Hz"] = format_fixed(1.0 / dt, 6);
  }
  md["LPFw"] = num(p.LPFw);
  md["trigger"] = std::string(trigger_text(p.trigger));
  md["averaging"] = std::string(averaging_text(p.averaging));
  // The field is a power of two, so 3 means 8 averages. Shifting a 64-bit value by 64 or more is
  // undefined, hence the "0" for such exponents.
  md["averageCount"] = p.averageExponent >= 64 ? "0" : num(std::uint64_t{1} << p.averageExponent);
  md["pulsesPerRevolution"] = num(p.pulsesPerRevolution);
  md["serialNumber"] = num(p.serialNumber);
  md["vendor"] = num(p.vendor);
  md["revision"] = num(p.revision);
  md["extended4ChannelMapping"] = p.extended_mapping() ? "true" : "false";
  if (p.extended_mapping()) {
    // The header counts channels from 0 and the metadata from 1, so a stored 0 is written as "1".
    md["data1PhysicalChannel"] = num(std::uint64_t{p.physicalChannel[0]} + 1);
    // The same condition as `present[1]` in `decode_image`, so the second number is written only
    // if that buffer became a channel.
    if (h.bufferCount == 3 && h.data2Bytes != 0)
      md["data2PhysicalChannel"] = num(std::uint64_t{p.physicalChannel[1]} + 1);
  }
  // The key is left out when the packed date and time do not decode.
  if (auto when = decode_packed_date_time(p.date, p.time)) md["measurementTime"] = *when;
  md["deviceCrcStored"] = hex_crc(p.deviceCrc);
  md["fileCrcStored"] = hex_crc(file_crc);
  md["crcStatus"] = "stored only; algorithm not provided in TXV_formats";
}

// Steps after the header scan; `bytes` reaches at least the CRC, `length` is the whole file's.
Result<Measurement> decode_image(std::span<const std::uint8_t> bytes, std::uint64_t length, const TxvHeaderProbe& h,
                                 std::string_view path) {
  Measurement m;
  auto& warnings = m.warnings;
  if (h.layout == TxvLayout::legacy_c911) {
    warnings.push_back("Разпознат е стар C911 header: полето на offset +2 е " + num(h.rawBuf1Field) +
                       ", а parameter buffer е третиран като фиксирани 238 bytes.");
  }
  if (h.byteOrder == ByteOrder::big) warnings.push_back("Файлът е разпознат като Big-endian TXV вариант.");
  if (h.headerOffset != 0) {
    warnings.push_back("TXV header е открит на offset " + num(h.headerOffset) + " вместо 0; пред него има " +
                       num(h.headerOffset) + " bytes wrapper/prefix.");
  }
  const std::size_t start1 = h.headerOffset + kDataStart;
  const std::size_t size1 = static_cast<std::size_t>(h.data1Bytes);
  const std::size_t size2 = static_cast<std::size_t>(h.data2Bytes);
  // The second buffer starts where the first ends, with no gap: if the first starts at 300 and has
  // 800 bytes, the second starts at 1100. The last member is the slot number.
  const TxvBufferRef buffers[] = {{start1, size1, 0}, {start1 + size1, size2, 1}};
  const bool present[] = {size1 != 0, h.bufferCount == 3 && size2 != 0};
  for (std::size_t slot = 0; slot < 2; ++slot) {
    if (!present[slot]) continue;
    // A buffer that cannot be built fails the whole file; no Measurement with just the other
    // channel is returned.
    KORVANE_TRY(MeasurementChannel ch,
                build_txv_channel(bytes, h.parameters, h.byteOrder, h.linesFFT, warnings, buffers[slot]));
    m.channels.push_back(std::move(ch));
  }
  if (m.channels.empty()) return fail("TXV файлът не съдържа data buffer.");
  const std::uint64_t data_end = h.data_end();
  const std::uint16_t file_crc = read_u16(bytes, static_cast<std::size_t>(data_end), h.byteOrder);
  // Uses the file's length, not `bytes.size()`, since a footer may not have been loaded. With a
  // length of 1000 and data ending at 900, the CRC takes 2 bytes and 98 remain.
  if (length > data_end + 2) {
    warnings.push_back("След крайния CRC/очаквания data край има още " + num(length - data_end - 2) +
                       " bytes. Те са запазени като неизвестен TXV footer и не влияят на спектрите.");
  }
  add_file_metadata(m.metadata, h, m.channels, file_crc);
  m.fileName = measurement_file_name(path);
  m.format = "fft";
  return m;
}

}  // namespace

Result<Measurement> parse_txv_file(const std::string& path, FileKey* key) {
  std::string line = "[" + std::string(kParserVersion) + "] opening " + path + "\n";
  // Written as raw bytes in one call, so a percent sign in the path is not taken as a format. It
  // precedes the read, so a file that cannot be opened is logged too.
  std::fwrite(line.data(), 1, line.size(), stderr);
  KORVANE_TRY(TxvImage img, read_image(path, key));
  return decode_image(img.bytes, img.length, img.header, path);
}

Result<Measurement> parse_txv_bytes(std::span<const std::uint8_t> bytes, std::string_view path) {
  KORVANE_TRY(TxvHeaderProbe header, scan_image(bytes, bytes.size()));
  return decode_image(bytes, bytes.size(), header, path);
}

}  // namespace korvane::readers::txv
