/*
 * Builds a measurement straight from a REC file, held in memory or read by range through
 * RecSource. parse_rec first scans for block headers, then turns the gaps between them into value
 * blocks grouped by type and descriptor, and finally builds one channel per supported group. The
 * offset of the first header matters throughout: it bounds the setup area from which describe
 * takes names, units and factors. Values are read only when a channel is built, piece by piece, so
 * the grouping step handles offsets and counts alone. A failed read at any step fails the whole
 * measurement, while missing setup data only leaves fields empty.
 */
#include "readers/ci/rec_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "core/byte_reader.h"
#include "core/file_read.h"
#include "core/memory_budget.h"
#include "core/number_format.h"
#include "core/os_error.h"
#include "readers/ci/ci_channel_names.h"
#include "readers/ci/ci_parameters.h"
#include "readers/ci/ci_spectrum.h"
#include "readers/ci/ci_waveform.h"
#include "readers/display_decimation.h"

namespace korvane::readers::ci {
namespace {

using u64 = std::uint64_t;
using Bytes = std::span<const std::uint8_t>;

constexpr const char* kNoBlocks =
    "No supported simple REC data blocks were found. This REC variant may require ATFX/DAT conversion first.";
// Descriptor d has its record at 5808 + 256 · d, and channel k, counted from 1, at 392 + 480 · (k
// - 1). Descriptor 2 thus starts at 6320 and channel 3 at 1352.
constexpr u64 kDescriptorBase = 5808;
constexpr u64 kDescriptorSize = 256;
constexpr u64 kChannelBase = 392;
constexpr u64 kChannelSize = 480;

// The file is read in pieces of at most this many bytes, so that its size never sets the memory
// a read takes.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// Little-endian values; the caller guarantees they lie inside the bytes.
std::uint16_t u16_at(Bytes b, u64 o) { return read_u16(b, static_cast<size_t>(o), ByteOrder::little); }
std::uint32_t u32_at(Bytes b, u64 o) { return read_u32(b, static_cast<size_t>(o), ByteOrder::little); }
float f32_at(Bytes b, u64 o) { return read_f32(b, static_cast<size_t>(o), ByteOrder::little); }
double f64_at(Bytes b, u64 o) { return read_f64(b, static_cast<size_t>(o), ByteOrder::little); }

// The REC file's bytes, read by range: positional reads of the open file, or the bytes in memory.
class RecSource {
 public:
  // Neither constructor copies the data: the bytes or the open file must outlive the source. A
  // null file_ is what marks the in-memory case.
  RecSource(Bytes bytes, const std::string& path) : bytes_(bytes), path_(path), size_(bytes.size()) {}
  RecSource(const ReadFile& file, const std::string& path) : file_(&file), path_(path), size_(file.size()) {}
  u64 size() const { return size_; }
  // The `n` bytes at `offset` (inside the file) into `out`.
  Result<void> read(u64 offset, std::size_t n, std::uint8_t* out) const {
    if (file_) {
      Result<void> r = file_->read_exact_at(offset, out, n);
      if (!r.ok()) return unreadable(r.error());
      return r;
    }
    // No bound is tested here, so callers must keep offset + n within size().
    std::memcpy(out, bytes_.data() + offset, n);
    return {};
  }
  // The failure of a read of the file, or of room for what it holds.
  Failure unreadable(const std::string& error) const { return fail("Could not read REC '" + path_ + "': " + error); }
  // Where the file next holds data from `offset` on: a hole before it reads as zeros. The end of
  // the file when nothing but a hole follows.
  u64 next_data(u64 offset) const {
    if (!file_ || !file_->is_regular() || offset >= size_) return offset;
    // This moves the descriptor's file position, which does not matter to reads that pass their
    // own offset.
    const off_t at = ::lseek(file_->fd(), static_cast<off_t>(offset), SEEK_DATA);
    // ENXIO means that no data follows, so the rest of the file can be skipped. On another error,
    // such as a file system without hole support, the offset comes back unchanged and the scan
    // simply reads everything.
    if (at < 0) return errno == ENXIO ? size_ : offset;
    return std::max(offset, static_cast<u64>(at));
  }
  // Up to `n` bytes at `offset`, cut at the end of the file.
  Result<std::vector<std::uint8_t>> read_upto(u64 offset, u64 n) const {
    // An offset at or past the end gives an empty vector, not an error; the test also keeps size_
    // - offset from wrapping.
    std::vector<std::uint8_t> out(offset < size_ ? static_cast<std::size_t>(std::min(n, size_ - offset)) : 0);
    KORVANE_TRY_VOID(read(offset, out.size(), out.data()));
    return out;
  }

 private:
  Bytes bytes_;
  const ReadFile* file_ = nullptr;
  std::string path_;
  u64 size_ = 0;
};

// The header at `o` of `b` (o + 208 within b), tested rule by rule in layout order; its offset
// is `o`.
std::optional<RecBlockHeader> header_at(Bytes b, u64 o) {
  // Bytes 4 to 7 are not tested. The checks on type, descriptor, order and step below also reject
  // chance matches, since the scan tries this at each 4-byte step, sample values included.
  if (u32_at(b, o) != 0) return std::nullopt;
  for (u64 i = 8; i < 24; ++i)
    if (b[o + i] != 0) return std::nullopt;
  if (u32_at(b, o + 24) != 2 || u32_at(b, o + 28) != 3) return std::nullopt;
  const std::uint32_t type = u32_at(b, o + 32);
  if (type < 1 || type > 127) return std::nullopt;
  const auto descriptor = static_cast<std::int32_t>(u32_at(b, o + 36));
  if (descriptor < 0 || descriptor > 99999) return std::nullopt;
  const double order = f64_at(b, o + 40);
  // compare_rec_blocks sorts by this value, and a NaN would break the strict ordering that the
  // sort requires.
  if (!std::isfinite(order)) return std::nullopt;
  const double step = f64_at(b, o + 48);
  // Written as !(step > 0) so that NaN is rejected too. Later code relies on a positive step when
  // it divides by it to get a sample rate.
  if (!(step > 0) || !std::isfinite(step) || !(step < 1000000)) return std::nullopt;
  return RecBlockHeader{o, order, step, type, descriptor};
}

// A range of `count` floats in the file, starting right after its header; it holds no sample data.
struct RecBlock {
  RecBlockHeader header;
  u64 values_offset = 0;
  u64 count = 0;
};

// Hands the block's values to `take` in pieces, in order.
template <typename F>
Result<void> for_each_piece(const RecSource& src, const RecBlock& block, F&& take) {
  // parse_rec makes no block without values, so the buffer holds at least one float and the loop
  // advances. A block of 600000 floats arrives as pieces of 262144, 262144 and 75712.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<u64>(block.count * 4, kPieceBytes)));
  std::vector<float> values(bytes.size() / 4);
  for (u64 done = 0; done < block.count;) {
    const auto n = static_cast<std::size_t>(std::min<u64>(block.count - done, values.size()));
    KORVANE_TRY_VOID(src.read(block.values_offset + 4 * done, 4 * n, bytes.data()));
    for (std::size_t i = 0; i < n; ++i) values[i] = f32_at(bytes, 4 * i);
    // The span points into a buffer that the next piece overwrites, so `take` must copy whatever
    // it wants to keep.
    take(std::span<const float>(values.data(), n));
    done += n;
  }
  return {};
}

// What the setup area says about one descriptor.
struct DescriptorInfo {
  // Each field stays empty when its bytes are out of reach or implausible; the channel builders
  // then fall back to a generated name, an empty unit or a rate derived from the step.
  std::optional<std::string> name;
  std::optional<std::string> unit;
  std::optional<double> sample_rate;
  std::optional<std::pair<double, double>> factors;  // energy, amplitude correction
};

// read_rec_ascii_field over the file: only the bytes the field may take are read.
Result<std::optional<std::string>> ascii_field(const RecSource& src, u64 limit, u64 offset, u64 width) {
  // Must come before the subtraction below, which would wrap for an offset past the limit.
  if (offset >= limit) return std::optional<std::string>();
  KORVANE_TRY(const std::vector<std::uint8_t> field, src.read_upto(offset, std::min(width, limit - offset)));
  return read_rec_ascii_field(field, field.size(), 0, width);
}

// Gathers the setup data in two hops: the descriptor's record gives the name, and a channel number
// parsed from that name locates the unit in the channel table. A name without such a number leaves
// the unit empty.
Result<DescriptorInfo> describe(const RecSource& src, u64 first_header, std::int32_t descriptor) {
  DescriptorInfo info;
  const u64 d = static_cast<u64>(descriptor);  // 0 to 99999: no overflow below
  const u64 record = kDescriptorBase + kDescriptorSize * d;
  const u64 size = src.size();
  KORVANE_TRY(info.name, ascii_field(src, first_header, record, 64));
  if (info.name) {
    if (const auto k = parse_ci_channel_number(*info.name)) {
      u64 offset;
      // The channel number comes from text in the file, so its offset may not fit 64 bits; the
      // unit is then left out.
      if (!__builtin_mul_overflow(kChannelSize, *k - 1, &offset) &&
          !__builtin_add_overflow(offset, kChannelBase, &offset)) {
        KORVANE_TRY(info.unit, ascii_field(src, first_header, offset, 32));
      }
    }
  }
  // The record must end before the first header, or sample data would be read as correction
  // factors. For descriptor 2 the factors lie at 6504 to 6511 and the sample rate at 6560 to 6563.
  if (record + 192 <= first_header && record + 192 <= size) {
    std::uint8_t f[8];
    KORVANE_TRY_VOID(src.read(record + 184, sizeof f, f));
    const double ecf = f32_at(f, 0), acf = f32_at(f, 4);
    const auto valid = [](double v) { return v > 0 && v <= 4.0 && std::isfinite(v); };
    // Both factors are kept or neither, because the RMS formula needs the pair and divides by the
    // root of the first.
    if (valid(ecf) && valid(acf)) info.factors = std::make_pair(ecf, acf);
  }
  if (record + 244 <= first_header && record + 244 <= size) {
    std::uint8_t f[4];
    KORVANE_TRY_VOID(src.read(record + 240, sizeof f, f));
    const double rate = f32_at(f, 0);
    if (rate > 0 && rate < 10000000 && std::isfinite(rate)) info.sample_rate = rate;
  }
  return info;
}

// Includes the type code, so that groups of different types sharing a descriptor get distinct ids.
std::string group_id(std::uint32_t type, std::int32_t descriptor) {
  return "rec-" + std::to_string(type) + "-" + std::to_string(descriptor);
}

// Makes a channel from the first block of a sorted group, the one with the lowest order value;
// further blocks only cause a warning. Amplitudes are square roots of the stored power, while the
// RMS is computed from the power itself.
Result<CiMeasurementChannel> build_rec_spectrum(const RecSource& src, const std::vector<RecBlock>& blocks,
                                                const DescriptorInfo& info, std::vector<std::string>& warnings) {
  const RecBlock& first = blocks.front();
  const RecBlockHeader& h = first.header;
  if (blocks.size() > 1) {
    warnings.push_back("Raw REC APS descriptor " + std::to_string(h.descriptor) + " contains " +
                       std::to_string(blocks.size()) +
                       " blocks/frames; only the first frame is exposed in this V1 reader.");
  }
  // The values, then x and y for each.
  if (!check_fits_in_memory(first.count > UINT64_MAX / 20 ? UINT64_MAX : first.count * 20).ok())
    return src.unreadable(os_error_text(EFBIG));
  std::vector<float> power;
  power.reserve(static_cast<size_t>(first.count));
  KORVANE_TRY_VOID(
      for_each_piece(src, first, [&](std::span<const float> v) { power.insert(power.end(), v.begin(), v.end()); }));
  const size_t n = power.size();
  CiMeasurementChannel ch;
  ch.id = group_id(h.type_code, h.descriptor);
  ch.name = info.name.value_or("REC APS signal " + std::to_string(h.descriptor));
  ch.dataType = "spectrum";
  ch.x.resize(n);
  ch.y.resize(n);
  for (size_t i = 0; i < n; ++i) {
    ch.x[i] = static_cast<double>(i) * h.step;
    // Zero, negative and NaN powers all become 0, so the root is never taken of a negative number:
    // power 9 gives 3, power -1 gives 0.
    ch.y[i] = power[i] > 0 ? std::sqrt(static_cast<double>(power[i])) : 0.0;
  }
  ch.xUnit = "Hz";
  ch.yUnit = info.unit.value_or("");
  ch.amplitudeType = "RMS";
  ch.sampleRate = info.sample_rate;
  ch.description = "Raw Crystal Instruments REC APS / Autopower Spectrum";
  const u64 lines = ci_analysis_lines(n);
  std::optional<std::string> window;
  if (info.factors) {
    const auto [ecf, acf] = *info.factors;
    // Scales the root of the power sum by acf / sqrt(ecf). With a sum of 6, ecf 0.375 and acf 0.5
    // this is sqrt(6 · 0.25 / 0.375) = 2. Without factors storedRms is not set here and a warning
    // is added instead.
    ch.storedRms = std::sqrt(ci_positive_power_sum(power, lines)) * acf / std::sqrt(ecf);
    // The window is named only when both factors lie within 0.02 of a known pair; otherwise the
    // metadata has no window type, though the RMS still uses the factors.
    if (std::fabs(ecf - 1) < 0.02 && std::fabs(acf - 1) < 0.02)
      window = "Uniform";
    else if (std::fabs(ecf - 0.375) < 0.02 && std::fabs(acf - 0.5) < 0.02)
      window = "Hanning";
  } else {
    warnings.push_back("Raw REC APS '" + info.name.value_or("unknown APS signal") +
                       "' has no verified window correction factors; Overall RMS was left for the frontend "
                       "fallback calculation.");
  }
  MetadataMap& md = ch.metadata;
  md["recTypeCode"] = std::to_string(h.type_code);
  md["recDescriptorId"] = std::to_string(h.descriptor);
  md["dF"] = format_trimmed_number(h.step);
  md["storedFormat"] = "Power (verified for simple REC APS)";
  md["storedPointCount"] = std::to_string(n);
  md["analysisLines"] = std::to_string(lines);
  md["analysisMaxHz"] = format_trimmed_number(h.step * static_cast<double>(lines));
  md["analysisLinesRule"] = "derived: storedPoints * 225 / 256";
  if (info.sample_rate) md["_CI_sample rate"] = format_trimmed_number(*info.sample_rate);
  if (info.factors) {
    md["energy correction factor"] = format_trimmed_number(info.factors->first);
    md["amplitude correction factor"] = format_trimmed_number(info.factors->second);
    if (window) md["window type"] = *window;
    md["overallRmsSource"] = "calculated from REC Power spectrum using REC window correction factors";
  }
  return ch;
}

// Joins all blocks of a sorted group into one time series. The first block's step serves for the
// whole series, so the time axis runs on from block to block and shows neither gaps nor a
// differing step in a later header.
Result<CiMeasurementChannel> build_rec_signal(const RecSource& src, const std::vector<RecBlock>& blocks,
                                              const DescriptorInfo& info) {
  const RecBlockHeader& h = blocks.front().header;
  // The envelope takes the total sample count when it is constructed, so the blocks are counted
  // before any of them is read.
  u64 total = 0;
  for (const RecBlock& block : blocks) total += block.count;
  // The samples pass through in pieces: the RMS and the display series are all that is kept.
  FiniteRms rms;
  MinMaxEnvelope envelope(static_cast<size_t>(total), 0.0, h.step, kCiDisplayPoints);
  for (const RecBlock& block : blocks) {
    KORVANE_TRY_VOID(for_each_piece(src, block, [&](std::span<const float> v) {
      rms.add(v);
      envelope.add(v);
    }));
  }

  CiMeasurementChannel ch;
  ch.id = group_id(16, h.descriptor);
  ch.name = info.name.value_or("REC signal " + std::to_string(h.descriptor));
  ch.dataType = "time";
  // Taken over the full samples, not over the reduced series that is displayed.
  ch.storedRms = rms.value();
  DecimatedSeries series = envelope.finish();
  ch.x = std::move(series.x);
  ch.y = std::move(series.y);
  ch.xUnit = "s";
  ch.yUnit = info.unit.value_or("");
  ch.amplitudeType = "Unknown";
  // Without a stored rate the step decides: 0.001 s gives 1000.
  ch.sampleRate = info.sample_rate ? *info.sample_rate : 1.0 / h.step;
  ch.description = "Raw Crystal Instruments REC equidistant signal";
  MetadataMap& md = ch.metadata;
  md["recTypeCode"] = "16";
  md["recDescriptorId"] = std::to_string(h.descriptor);
  md["dX"] = format_trimmed_number(h.step);
  md["recBlockCount"] = std::to_string(blocks.size());
  md["fullSampleCount"] = std::to_string(total);
  md["displayPointCount"] = std::to_string(ch.x.size());
  if (info.sample_rate) md["_CI_sample rate"] = format_trimmed_number(*info.sample_rate);
  // The moves above took only x and y out of `series`, so its note can still be read here.
  if (series.note) md["displayReduction"] = *series.note;
  return ch;
}

}  // namespace

std::optional<std::string> read_rec_ascii_field(Bytes bytes, u64 limit, u64 offset, u64 width) {
  const u64 size = bytes.size();
  if (offset >= limit || offset >= size) return std::nullopt;
  u64 end = std::min(limit, size);
  // Compares the width with the space left rather than computing offset + width first, which could
  // overflow for a huge width.
  if (width < end - offset) end = offset + width;
  u64 stop = offset;
  while (stop < end && bytes[stop] != 0) ++stop;
  // A zero as the first byte means an empty field. No terminator is required, however: text may
  // fill the field up to `end`.
  if (stop == offset) return std::nullopt;
  std::string text;
  for (u64 i = offset; i < stop; ++i) {
    // One unprintable byte rejects the whole field instead of cutting it, so binary data is less
    // likely to pass as a short name.
    if (bytes[i] < 0x20 || bytes[i] > 0x7E) return std::nullopt;
    text += static_cast<char>(bytes[i]);
  }
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

bool compare_rec_blocks(const RecBlockHeader& a, const RecBlockHeader& b) {
  // Offsets differ between headers of one file, so blocks with equal order values still have a
  // definite sequence.
  if (a.order != b.order) return a.order < b.order;
  return a.offset < b.offset;
}

namespace {

// The headers of the whole file, scanned piece by piece (a header may straddle two pieces). A
// header's bytes 24 to 31 are never zero, so no header starts where they would lie in a hole of a
// sparse file: the scan goes past holes.
Result<std::vector<RecBlockHeader>> scan_headers(const RecSource& src) {
  const u64 size = src.size();
  std::vector<RecBlockHeader> headers;
  std::vector<std::uint8_t> piece;
  for (u64 base = 0; base + kRecHeaderSize <= size; base += kPieceBytes) {
    const u64 data = src.next_data(base);
    // A header at o has nonzero bytes no later than o + 31, so none starts before data - 32.
    // Rounding down keeps the 4-byte grid: data at 1000003 gives 999971, then base 999968.
    if (data >= base + 32) base = (data - 32) & ~u64{3};
    // The jump may have landed too near the end for a whole header, as it does when only a hole
    // follows.
    if (base + kRecHeaderSize > size) break;
    // The last start tried is kPieceBytes - 4, and a header there ends at kPieceBytes + 204. The
    // extra bytes make it complete, and the next piece begins at the following start, so no header
    // is found twice.
    KORVANE_TRY(piece, src.read_upto(base, kPieceBytes + kRecHeaderSize - 4));
    for (u64 o = 0; o < kPieceBytes && o + kRecHeaderSize <= piece.size(); o += 4)
      if (auto h = header_at(piece, o)) {
        // header_at gives offsets within the piece; adding the base makes them file offsets, in
        // ascending order over the scan.
        h->offset += base;
        headers.push_back(*h);
      }
  }
  return headers;
}

Result<CiMeasurement> parse_rec(const RecSource& src, const std::string& path) {
  const u64 size = src.size();
  if (size < kRecHeaderSize) return fail(kNoBlocks);
  KORVANE_TRY(const std::vector<RecBlockHeader> headers, scan_headers(src));
  if (headers.empty()) return fail(kNoBlocks);
  // Ends the setup area even if the block after this header is dropped below.
  const u64 first_header = headers.front().offset;

  // The map's key order fixes the channel order: ascending type code, then ascending descriptor.
  std::map<std::pair<std::uint32_t, std::int32_t>, std::vector<RecBlock>> groups;
  for (size_t i = 0; i < headers.size(); ++i) {
    const u64 begin = headers[i].offset;
    const u64 end = i + 1 < headers.size() ? headers[i + 1].offset : size;
    // Drops a header with no values after it. Headers lie on multiples of 4, so only the last
    // block, which ends with the file, can fail the remainder test.
    if (end <= begin + kRecHeaderSize || (end - begin) % 4 != 0) continue;
    // Headers at 6000 and 6608 give 100 values from 6208 on: (608 - 208) / 4.
    const RecBlock block{headers[i], begin + kRecHeaderSize, (end - begin - kRecHeaderSize) / 4};
    groups[{headers[i].type_code, headers[i].descriptor}].push_back(block);
  }

  CiMeasurement m;
  m.warnings.push_back(
      "Raw REC fallback is active. Simple channel metadata is decoded directly from REC, but ATFX/DAT remains "
      "authoritative for complex signal types and EDM timeline alignment.");
  for (auto& [key, blocks] : groups) {
    // Scan order is file order, which need not match the order values. The spectrum builder takes
    // the front block and the signal builder joins them all, so both depend on this sort.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const RecBlock& a, const RecBlock& b) { return compare_rec_blocks(a.header, b.header); });
    const auto [type, descriptor] = key;
    if (type == 9 || type == 17) {
      KORVANE_TRY(const DescriptorInfo info, describe(src, first_header, descriptor));
      KORVANE_TRY(CiMeasurementChannel ch, build_rec_spectrum(src, blocks, info, m.warnings));
      m.channels.push_back(std::move(ch));
    } else if (type == 16) {
      KORVANE_TRY(const DescriptorInfo info, describe(src, first_header, descriptor));
      KORVANE_TRY(CiMeasurementChannel ch, build_rec_signal(src, blocks, info));
      m.channels.push_back(std::move(ch));
    } else {
      m.warnings.push_back("REC type code " + std::to_string(type) + " / descriptor " + std::to_string(descriptor) +
                           " is outside the current simple reader scope and was skipped.");
    }
  }
  // Skipped groups are only warnings as long as at least one channel was built; otherwise the read
  // fails and those warnings are lost.
  if (m.channels.empty())
    return fail("REC blocks were found, but none matched the currently supported simple time/APS types.");

  m.fileName = ci_file_name(path);
  m.format = "rec";
  m.metadata["sourceFormat"] = "Crystal Instruments REC (raw fallback)";
  m.metadata["recFile"] = m.fileName;
  m.metadata["readMode"] = "direct REC reverse-engineered parser";
  m.metadata["recHeaderSize"] = "208";
  m.metadata["supportedSignals"] = std::to_string(m.channels.size());
  // The six 16-bit time fields take bytes 272 to 283, so they are read only when the first header
  // starts well behind them. A field out of range leaves out both time entries without failing the
  // read.
  if (first_header >= 288) {
    std::uint8_t t[12];
    KORVANE_TRY_VOID(src.read(272, sizeof t, t));
    const unsigned year = u16_at(t, 0), month = u16_at(t, 2), day = u16_at(t, 4), hour = u16_at(t, 6),
                   minute = u16_at(t, 8), second = u16_at(t, 10);
    if (year >= 1990 && year <= 2200 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 &&
        minute <= 59 && second <= 59) {
      const std::string raw = format_padded(year, 4) + format_padded(month, 2) + format_padded(day, 2) +
                              format_padded(hour, 2) + format_padded(minute, 2) + format_padded(second, 2);
      m.metadata["measurementTime"] = format_ci_timestamp(raw);
      m.metadata["measurementTimeRaw"] = raw;
    }
  }
  return m;
}

}  // namespace

Result<CiMeasurement> parse_raw_rec(Bytes bytes, const std::string& path) {
  return parse_rec(RecSource(bytes, path), path);
}

// `file` stays open until parse_rec returns, as RecSource keeps only a pointer to it.
Result<CiMeasurement> read_raw_rec(const std::string& path) {
  auto file = open_regular_file(path);
  if (!file.ok()) return fail("Could not read REC '" + path + "': " + file.error());
  return parse_rec(RecSource(*file, path), path);
}

}  // namespace korvane::readers::ci
