// Content identity of a TXV measurement: the instrument serial number and the packed measurement
// time that all files of one measurement share. `read_content_identity` takes it from a parsed
// Measurement's metadata; `probe_companion_identity` judges a candidate file from its first 512
// bytes alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "readers/measurement.h"

namespace korvane::readers::txv {

struct ContentIdentity {
  std::string measurementTime;     // trimmed, not empty
  std::uint32_t serialNumber = 0;  // not 0
  bool operator==(const ContentIdentity&) const = default;
};

inline constexpr std::size_t kCompanionProbeBytes = 512;

std::optional<ContentIdentity> read_content_identity(const Measurement& measurement);

// The identity of the best header candidate in a file's first bytes (as many as were read, at
// most 512); none when fewer than 248 or no candidate passes.
std::optional<ContentIdentity> companion_identity_from_head(std::span<const std::uint8_t> head);

// Whether the best header candidate of a file's first bytes is of `identity` (its time is written
// out only when the serial numbers agree).
bool head_shows_identity(std::span<const std::uint8_t> head, const ContentIdentity& identity);

// Reads the file's first 512 bytes (or all of a shorter file) and judges them; none when the file
// cannot be opened or read.
std::optional<ContentIdentity> probe_companion_identity(const std::string& path);

}  // namespace korvane::readers::txv
