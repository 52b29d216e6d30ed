// Fixed-width values of binary files in either byte order: loads at a pointer (little- or
// big-endian by name) and reads at an offset of a byte span in a byte order chosen at run time.
// The caller guarantees that the bytes lie inside. Sanitizer and fuzz builds
// (KORVANE_CHECKED_READS) check each read at an offset against its span and abort with a message
// when it does not lie inside; other builds check nothing.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace korvane {

namespace detail {
inline void check_read(std::size_t size, std::size_t offset, std::size_t width) {
#ifdef KORVANE_CHECKED_READS
  if (offset > size || width > size - offset) {
    std::fprintf(stderr, "byte_reader: read of %zu bytes at offset %zu outside a span of %zu bytes\n", width, offset,
                 size);
    std::abort();
  }
#else
  (void)size, (void)offset, (void)width;
#endif
}
}  // namespace detail

enum class ByteOrder { little, big };

inline std::uint16_t load_le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t load_le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
inline std::uint64_t load_le64(const std::uint8_t* p) {
  return std::uint64_t{load_le32(p)} | std::uint64_t{load_le32(p + 4)} << 32;
}
inline std::uint16_t load_be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t load_be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}
inline std::uint64_t load_be64(const std::uint8_t* p) {
  return std::uint64_t{load_be32(p)} << 32 | std::uint64_t{load_be32(p + 4)};
}

inline std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t offset, ByteOrder order) {
  detail::check_read(bytes.size(), offset, 2);
  const std::uint8_t* p = bytes.data() + offset;
  return order == ByteOrder::little ? load_le16(p) : load_be16(p);
}
inline std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t offset, ByteOrder order) {
  detail::check_read(bytes.size(), offset, 4);
  const std::uint8_t* p = bytes.data() + offset;
  return order == ByteOrder::little ? load_le32(p) : load_be32(p);
}
inline std::uint64_t read_u64(std::span<const std::uint8_t> bytes, std::size_t offset, ByteOrder order) {
  detail::check_read(bytes.size(), offset, 8);
  const std::uint8_t* p = bytes.data() + offset;
  return order == ByteOrder::little ? load_le64(p) : load_be64(p);
}
inline float read_f32(std::span<const std::uint8_t> bytes, std::size_t offset, ByteOrder order) {
  return std::bit_cast<float>(read_u32(bytes, offset, order));
}
inline double read_f64(std::span<const std::uint8_t> bytes, std::size_t offset, ByteOrder order) {
  return std::bit_cast<double>(read_u64(bytes, offset, order));
}

}  // namespace korvane
