// The 795M107B legacy FFT file: a big-endian file of exactly 40 + 6 × L bytes (a 10-byte header,
// a 22-byte device block, L raw 16-bit lines, L float lines and an 8-byte trailer with the
// frequency range and a stored checksum). These files share the "fft" extension with TXV files:
// `probe_legacy_795m` tells them apart by their header, and `read_legacy_795m_fft` turns one into
// a Measurement with one RMS spectrum channel.
//
// The TXV command's hand-off:
//   KORVANE_TRY(bool legacy, probe_legacy_795m(path));
//   if (legacy) return read_legacy_795m_fft(path);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/result.h"
#include "readers/measurement.h"

namespace korvane::readers {

// The largest valid file: `floatBufferBytes` is a 16-bit word equal to 4 × L, so L is at most
// 16383 and a file at most 40 + 6 × 16383 bytes.
inline constexpr std::uint64_t kLegacy795mMaxLines = 0xFFFF / 4;
inline constexpr std::uint64_t kLegacy795mMaxFileBytes = 40 + 6 * kLegacy795mMaxLines;

struct Legacy795mHeader {
  std::size_t bufferCount = 0;
  std::size_t parameterBufferBytes = 0;
  std::size_t rawIntBufferBytes = 0;
  std::size_t floatBufferBytes = 0;
  std::size_t linesFFT = 0;
};

struct Legacy795mDevice {
  std::uint8_t measurementMode = 0;  // 0 = A, 1 = V, 2 = S
  std::uint8_t amplifierIndex = 0;
  std::array<std::uint16_t, 4> lpfHz{};  // LPF_A_Hz, LPF_V_Hz, LPF_S_Hz, LPF_3_Hz
  float sensitivity = 0;
  float storedRms = 0;
  float storedPeakToPeak = 0;
};

// Checks the header against the whole content (its length is part of the rule).
Result<Legacy795mHeader> parse_legacy_795m_header(std::span<const std::uint8_t> content);
// Reads and checks the device block; call only after the header was accepted.
Result<Legacy795mDevice> parse_legacy_795m_device(std::span<const std::uint8_t> content);

// True for a file whose header passes, false for any other content; a message only when the file
// cannot be read. A file larger than the largest valid one answers false without being read.
Result<bool> probe_legacy_795m(const std::string& path);
// Reads and checks the whole file; does not call the probe.
Result<Measurement> read_legacy_795m_fft(const std::string& path);

}  // namespace korvane::readers
