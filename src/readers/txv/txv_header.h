// TXV header detection: `scan_txv_header` tries every header position 0..64 in both byte orders,
// drops candidates that cannot be a TXV header, scores the rest by how well their sizes and codes
// fit the measurement they describe, and returns the best (standard or older C911 layout).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.h"
#include "readers/txv/txv_layout.h"

namespace korvane::readers::txv {

enum class TxvLayout { standard, legacy_c911 };
std::string_view layout_text(TxvLayout layout);  // "standard" / "legacy-c911"

struct TxvHeaderProbe {
  TxvLayout layout = TxvLayout::standard;
  std::size_t headerOffset = 0;
  std::size_t parameterBufferBytes = kParameterBytes;
  std::uint64_t data1Bytes = 0;  // sizes the reader uses (C911: replaced by expected sizes)
  std::uint64_t data2Bytes = 0;
  std::uint16_t rawBuf1Field = 0;
  std::int32_t score = 0;
  TxvParameters parameters;
  std::uint16_t bufferCount = 0;
  std::uint16_t linesFFT = 0;
  ByteOrder byteOrder = ByteOrder::little;

  // Offset of the end of the data buffers, where the file CRC lies.
  std::uint64_t data_end() const { return headerOffset + kDataStart + data1Bytes + data2Bytes; }
};

extern const char* const kNoHeaderError;

// Calls f(order, offset) for the candidate positions of a file of `length` bytes (at least 248):
// little-endian at 0..M, then big-endian at 0..M, M = min(length - 248, 64).
template <typename F>
void for_each_header_candidate(std::uint64_t length, F&& f) {
  const std::uint64_t room = length - kDataStart;
  const std::size_t last = room < kMaxHeaderOffset ? static_cast<std::size_t>(room) : kMaxHeaderOffset;
  for (ByteOrder order : {ByteOrder::little, ByteOrder::big})
    for (std::size_t i = 0; i <= last; ++i) f(order, i);
}

// The sanity tests every header candidate must pass: pwr2 6..24, dF finite, positive and below
// 1,000,000, and all three msrfunc bytes 0 or 1.
bool plausible_parameters(const TxvParameters& p);

// `head` holds the file's first bytes: all of them, or at least the first 312; `file_length` is
// the length of the whole file (at least 250).
Result<TxvHeaderProbe> scan_txv_header(std::span<const std::uint8_t> head, std::uint64_t file_length);

}  // namespace korvane::readers::txv
