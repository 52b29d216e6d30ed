// Raw REC reader: a Crystal Instruments REC file without sibling ATFX and DAT files. 208-byte
// block headers are found by scanning in 4-byte steps for their fixed pattern; the float32 values
// between one header and the next form blocks, grouped by (type code, descriptor); autopower
// spectra (codes 9 and 17) and equidistant signals (code 16) become channels, with names, units,
// sample rates and window correction factors from the setup area before the first header.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/result.h"
#include "readers/ci/ci_records.h"

namespace korvane::readers::ci {

inline constexpr std::uint64_t kRecHeaderSize = 208;

struct RecBlockHeader {
  std::uint64_t offset = 0;
  double order = 0;
  double step = 0;
  std::uint32_t type_code = 0;
  std::int32_t descriptor = 0;
};

Result<CiMeasurement> read_raw_rec(const std::string& path);
// read_raw_rec on the file's bytes; `path` names the file in the result.
Result<CiMeasurement> parse_raw_rec(std::span<const std::uint8_t> bytes, const std::string& path);

// The printable ASCII text of a zero-terminated field, cut at `limit` and the end of the file,
// trimmed of blanks; none when it is empty, unprintable or starts beyond the limit.
std::optional<std::string> read_rec_ascii_field(std::span<const std::uint8_t> bytes, std::uint64_t limit,
                                                std::uint64_t offset, std::uint64_t width);
// Order value ascending, then header offset ascending.
bool compare_rec_blocks(const RecBlockHeader& a, const RecBlockHeader& b);

}  // namespace korvane::readers::ci
