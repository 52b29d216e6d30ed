// TXV single-file parse: `parse_txv_file` reads one TXV or C911 file into a Measurement: header
// scan, warnings about the layout, up to two data buffers as channels, the stored file CRC and the
// file's metadata. It writes "[{version}] opening {path}" to standard error first. Only the head
// of the file and the part its header says it uses are read, so a huge file costs no memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "readers/measurement.h"
#include "readers/txv/txv_header.h"

namespace korvane::readers::txv {

// Which file a read reached (device and inode), to tell another spelling of the same file.
struct FileKey {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileKey&) const = default;
};

// The largest file prefix any layout uses. A standard header declares each size in 16 bits; a C911
// header's word +2 must equal a buffer size of its pwr2 (100·2^(p−6), 2·2^p or 4·2^p) within 16
// bits, so pwr2 is at most 15 and a buffer at most 4·2^15 bytes. Streams longer than this are
// refused; regular files are read only as far as their header reaches.
inline constexpr std::uint64_t kMaxTxvLayoutBytes = kMaxHeaderOffset + kDataStart + 2 * (std::uint64_t{4} << 15) + 2;

// `key`, when given, receives the identity of the file that was read.
Result<Measurement> parse_txv_file(const std::string& path, FileKey* key = nullptr);

// The same parse of a file image held in memory (no diagnostic line): `bytes` is the whole file.
Result<Measurement> parse_txv_bytes(std::span<const std::uint8_t> bytes, std::string_view path);

}  // namespace korvane::readers::txv
