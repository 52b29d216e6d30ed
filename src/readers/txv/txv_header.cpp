/*
 * Finds the header by trial: each candidate offset is decoded in both byte orders, tested for
 * plausible parameters, matched against the block sizes its exponent implies and scored. Hard
 * contradictions drop a candidate, softer ones only cost it points, and the highest score wins.
 * The parameter tests are shared with the companion probe.
 */
#include "readers/txv/txv_header.h"

#include <cmath>
#include <optional>

namespace korvane::readers::txv {

const char* const kNoHeaderError =
    "Не е намерен валиден TXV/C911 header (проверени са Little-endian, Big-endian, стандартен TXV и "
    "стар C911 layout) в първите 64 bytes.";

std::string_view layout_text(TxvLayout layout) { return layout == TxvLayout::standard ? "standard" : "legacy-c911"; }

bool plausible_parameters(const TxvParameters& p) {
  // The lower bound keeps the shifts by p - 6 valid; the upper one caps a float32 block at 4 << 24
  // = 2^26 bytes, so the 64-bit size sums cannot overflow.
  if (p.pwr2 < 6 || p.pwr2 > 24) return false;
  if (!std::isfinite(p.dF) || !(p.dF > 0.0f) || !(p.dF < 1000000.0f)) return false;
  for (std::uint8_t f : p.msrfunc)
    if (f > 1) return false;
  return true;
}

namespace {

// Buffer sizes of a block exponent p: float32 time block, int16 time block, FFT buffer.
struct BlockSizes {
  // For p = 10: t4 = 4096, t2 = 2048, ff = 1600 bytes and lines = 400, at four bytes per line.
  std::uint64_t t4, t2, ff, lines;
  explicit BlockSizes(unsigned p)
      : t4(std::uint64_t{4} << p),
        t2(std::uint64_t{2} << p),
        ff(std::uint64_t{100} << (p - 6)),
        lines(std::uint64_t{25} << (p - 6)) {}
  bool fits(std::uint8_t function, std::uint64_t size) const {
    return function == 0 ? (size == t4 || size == t2) : size == ff;
  }
  std::uint64_t expected(std::uint8_t function) const { return function == 0 ? t4 : ff; }
};

std::optional<TxvHeaderProbe> try_candidate(std::span<const std::uint8_t> b, std::uint64_t n, ByteOrder order,
                                            std::size_t i) {
  const std::uint16_t count = read_u16(b, i, order);
  if (count != 2 && count != 3) return std::nullopt;
  TxvHeaderProbe c;
  c.bufferCount = count;
  c.rawBuf1Field = read_u16(b, i + 2, order);
  const std::uint16_t d1 = read_u16(b, i + 4, order);
  const std::uint16_t d2 = read_u16(b, i + 6, order);
  c.linesFFT = read_u16(b, i + 8, order);
  c.parameters = decode_txv_parameters(b.subspan(i + kHeaderBytes, kParameterBytes), order);
  const TxvParameters& p = c.parameters;
  if (!plausible_parameters(p)) return std::nullopt;

  std::int32_t score = 10;
  if (p.configuration[0] < 4) score += 1;
  if (p.configuration[1] < 4) score += 1;
  if (p.amplitudeMode[0] < 4 && p.amplitudeMode[1] < 4 && p.amplitudeMode[2] < 4) score += 2;
  if (p.extended_mapping()) score += 8;

  const BlockSizes sizes(p.pwr2);
  const std::uint8_t f1 = p.slot_function(0), f2 = p.slot_function(1);
  if (c.rawBuf1Field == kStandardParameterField) {
    c.layout = TxvLayout::standard;
    c.data1Bytes = d1;
    c.data2Bytes = d2;
    score += 20;
  } else {
    if (!sizes.fits(f1, c.rawBuf1Field) && !(count == 3 && sizes.fits(f2, c.rawBuf1Field))) return std::nullopt;
    c.layout = TxvLayout::legacy_c911;
    // A stored size that fits no block is replaced by the expected one: d1 = 0 with p = 10 and
    // function 0 becomes 4096. The standard layout keeps its sizes as stored and merely misses the
    // points for a fit.
    c.data1Bytes = sizes.fits(f1, d1) ? d1 : sizes.expected(f1);
    c.data2Bytes = count == 2 ? 0 : (sizes.fits(f2, d2) ? d2 : sizes.expected(f2));
    score += 16;
  }
  const std::uint64_t end = i + kDataStart + c.data1Bytes + c.data2Bytes + 2;  // at most ~2^27
  if (end > n) return std::nullopt;
  // n - end is unsigned, so it may be taken only after the test above.
  score += n - end <= 32 ? 14 : 8;
  if (end == n) score += 4;
  if (sizes.fits(f1, c.data1Bytes)) score += 5;
  if (count == 2 || sizes.fits(f2, c.data2Bytes)) score += 5;
  if (c.linesFFT == sizes.lines) score += 3;

  c.headerOffset = i;
  c.byteOrder = order;
  c.score = score;
  return c;
}

}  // namespace

Result<TxvHeaderProbe> scan_txv_header(std::span<const std::uint8_t> head, std::uint64_t n) {
  std::optional<TxvHeaderProbe> best;
  for_each_header_candidate(n, [&](ByteOrder order, std::size_t i) {
    std::optional<TxvHeaderProbe> c = try_candidate(head, n, order, i);
    // Strictly greater, so on a tie the earlier candidate stays: little-endian before big-endian,
    // then the lower offset.
    if (c && (!best || c->score > best->score)) best = std::move(c);
  });
  if (!best) return fail(kNoHeaderError);
  return *std::move(best);
}

}  // namespace korvane::readers::txv
