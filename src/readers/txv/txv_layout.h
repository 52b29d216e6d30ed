// The TXV FFT file layout: the decoded parameter buffer (`TxvParameters`) with its code tables,
// and the packed measurement date and time. Multi-byte fields are read by core/byte_reader.h in
// the byte order found for the file.
//   decode_txv_parameters:   the 238-byte parameter buffer in a candidate's byte order
//   decode_packed_date_time: "YYYY-MM-DD hh:mm:ss", or none when the words are no valid time
//                            (is_packed_date_time tells which without writing the text)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/byte_reader.h"

namespace korvane::readers::txv {

inline constexpr std::size_t kHeaderBytes = 10;
inline constexpr std::size_t kParameterBytes = 238;
// Header and parameter buffer: data buffer 1 starts this far after the header offset.
inline constexpr std::size_t kDataStart = kHeaderBytes + kParameterBytes;
inline constexpr std::size_t kMaxHeaderOffset = 64;
inline constexpr std::size_t kMinFileBytes = 250;
inline constexpr std::uint16_t kStandardParameterField = 238;
inline constexpr std::uint16_t kExtendedMappingMarker = 0x9A56;
inline constexpr std::string_view kParserVersion = "TXV parser fix10 2026-09-01";

struct TxvParameters {
  std::array<float, 3> storedRms{};
  std::array<float, 3> storedPeakToPeak{};
  float dF = 0;  // line spacing in Hz (FFT) or sampling interval in s (time waveform)
  std::uint16_t mappingMarker = 0;
  std::array<std::uint16_t, 2> physicalChannel{};  // words 0x2E, 0x30 (data1, data2)
  std::uint16_t LPFw = 0;
  std::array<std::uint8_t, 3> window{};
  std::uint8_t pwr2 = 0;
  std::array<std::uint8_t, 3> msrfunc{};
  std::array<std::uint8_t, 2> configuration{};  // bytes 0x3D, 0x3E (data1, data2), as stored
  std::uint8_t trigger = 0;
  std::uint8_t averaging = 0;
  std::uint8_t averageExponent = 0;
  std::uint8_t pulsesPerRevolution = 0;
  std::array<std::uint8_t, 3> amplitudeMode{};
  std::array<std::uint8_t, 3> hpfCode{};
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  std::array<float, 3> sensitivity{};
  std::uint32_t serialNumber = 0;
  std::uint8_t vendor = 0;
  std::uint8_t revision = 0;
  std::uint16_t deviceCrc = 0;

  bool extended_mapping() const { return mappingMarker == kExtendedMappingMarker; }
  // Configuration (0..2) of a data slot: its byte when below 3, else the slot number.
  std::size_t slot_configuration(std::size_t slot) const {
    return configuration[slot] < 3 ? configuration[slot] : slot;
  }
  // 0-based physical channel of a data slot: the mapped word when the marker is set and the word
  // is at most 3, else the slot's configuration byte as stored.
  std::uint32_t slot_physical_channel(std::size_t slot) const {
    if (extended_mapping() && physicalChannel[slot] <= 3) return physicalChannel[slot];
    return configuration[slot];
  }
  std::uint8_t slot_function(std::size_t slot) const { return msrfunc[slot_configuration(slot)]; }
};

// `buffer` holds at least the 238 bytes of the parameter buffer. The date and time words are
// always little-endian; every other multi-byte field follows `order`.
TxvParameters decode_txv_parameters(std::span<const std::uint8_t> buffer, ByteOrder order);

std::optional<std::string> decode_packed_date_time(std::uint16_t date, std::uint16_t time);
bool is_packed_date_time(std::uint16_t date, std::uint16_t time);

// Code tables; values not listed read "Unknown".
std::string_view window_text(std::uint8_t code);
std::string_view measurement_function_text(std::uint8_t code);
std::string_view trigger_text(std::uint8_t code);
std::string_view averaging_text(std::uint8_t code);
// Amplitude mode: quantity letter ("A", "V", "S", "E", "Unknown") and unit ("" for E and others).
std::string_view amplitude_letter(std::uint8_t mode);
std::string_view amplitude_unit(std::uint8_t mode);

}  // namespace korvane::readers::txv
