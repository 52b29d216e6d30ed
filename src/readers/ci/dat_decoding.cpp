/*
 * Turns the description of one ATFX column into a checked plan of byte runs, and those runs into
 * floats. plan_dat_component does the offset arithmetic and bound tests and returns a DatPlan;
 * decode_dat_component walks that plan and hands each run to decode_dat_samples, which converts
 * and appends it. The sample decoders test no bounds themselves, so the plan has to come first.
 * The last two functions only word error messages.
 */
#include "readers/ci/dat_decoding.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/byte_reader.h"
#include "core/text.h"

namespace korvane::readers::ci {
namespace {

using u64 = std::uint64_t;

// True when the product fits 64 bits, so a caller writes !mul(...) for the failing case. The
// operands are passed by value, so `out` may name the same variable as one of them, as the final
// block offset below does with add.
bool mul(u64 a, u64 b, u64& out) { return !__builtin_mul_overflow(a, b, &out); }
bool add(u64 a, u64 b, u64& out) { return !__builtin_add_overflow(a, b, &out); }

std::string num(u64 v) { return std::to_string(v); }

}  // namespace

// Values already in `out` stay in front, which lets decode_dat_component call this once per run
// and get the runs joined in order.
void decode_dat_samples(std::span<const std::uint8_t> bytes, unsigned width, std::vector<float>& out) {
  const size_t start = out.size();
  out.resize(start + bytes.size() / width);
  decode_dat_samples(bytes, width, out.data() + start);
}

// A width other than 4 is read as 8. Bytes left after the last whole value are ignored: 10 bytes
// at width 4 give 2 floats.
void decode_dat_samples(std::span<const std::uint8_t> bytes, unsigned width, float* dst) {
  const size_t count = bytes.size() / width;
  const std::uint8_t* src = bytes.data();
  if (width == 4) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(dst, src, count * 4);
    } else {
      for (size_t i = 0; i < count; ++i) dst[i] = read_f32(bytes, 4 * i, ByteOrder::little);
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      double d;
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&d, src + 8 * i, 8);
      } else {
        d = read_f64(bytes, 8 * i, ByteOrder::little);
      }
      // Round to nearest, ties to even; out-of-range magnitudes become infinities.
      dst[i] = static_cast<float>(d);
    }
  }
}

Result<DatPlan> plan_dat_component(u64 n, const AtfxExternalComponent& c) {
  const std::string_view type = trim_unicode(c.datatype);
  u64 w = 0;
  if (type.size() == 10 && ascii_iequals(type, "ieeefloat4"))
    w = 4;
  else if (type.size() == 10 && ascii_iequals(type, "ieeefloat8"))
    w = 8;
  else
    return fail("unsupported DAT datatype '" + c.datatype + "' (supported: ieeefloat4, ieeefloat8)");
  DatPlan plan;
  plan.width = static_cast<unsigned>(w);
  plan.length = c.length;
  // An empty component passes whatever its offsets say, and for_each_run then calls nothing.
  if (c.length == 0) return plan;

  if (c.blocksize != 0 && c.valperblock != 0) {
    u64 first_block_bytes, first_block_span;
    if (!mul(std::min(c.length, c.valperblock), w, first_block_bytes)) return fail("DAT block value-size overflow");
    if (!add(first_block_bytes, c.valoffsets, first_block_span)) return fail("DAT block-relative offset overflow");
    // The layout is interleaved only if the column's share of the first block fits in that block.
    // With length 10, valperblock 4, width 4, valoffsets 16 and blocksize 32 the span is 16 + 16 =
    // 32, which fits. With blocksize 24 the column is tested as contiguous instead, and fails
    // because 16 + 40 = 56 exceeds 24.
    plan.interleaved = first_block_span <= c.blocksize;
  }

  if (!plan.interleaved) {
    u64 byte_count, relative_end, start, end;
    if (!mul(c.length, w, byte_count)) return fail("DAT length overflow");
    if (!add(c.valoffsets, byte_count, relative_end)) return fail("DAT relative offset overflow");
    // A block size equal to the value width sets no limit on a contiguous range.
    if (c.blocksize != 0 && c.blocksize != w && relative_end > c.blocksize) {
      return fail("DAT value range " + num(c.valoffsets) + ".." + num(relative_end) + " exceeds declared block size " +
                  num(c.blocksize));
    }
    if (!add(c.inioffset, c.valoffsets, start)) return fail("DAT offset overflow");
    if (!add(start, byte_count, end)) return fail("DAT end offset overflow");
    if (end > n) return fail("DAT range " + num(start) + ".." + num(end) + " exceeds file size " + num(n));
    plan.start = start;
    plan.end = end;
    return plan;
  }

  const u64 vpb = c.valperblock;
  u64 rounded_up, last_offset, last_start, last_end;
  // Rounds up to whole blocks: length 10 and valperblock 4 give 13 / 4 = 3 blocks, the last
  // holding 10 - 8 = 2 values. valperblock is not zero on this path, so vpb - 1 cannot wrap.
  if (!add(c.length, vpb - 1, rounded_up)) return fail("DAT block-count overflow");
  const u64 block_count = rounded_up / vpb;
  const u64 last = block_count - 1;
  const u64 values_before_last = last * vpb;
  if (!mul(last, c.blocksize, last_offset)) return fail("DAT block offset overflow");
  if (!add(last_offset, c.inioffset, last_start) || !add(last_start, c.valoffsets, last_start)) {
    return fail("DAT final block offset overflow");
  }
  // Needs no overflow test: the last block holds no more values than the first, whose byte count
  // was checked above.
  const u64 last_bytes = (c.length - values_before_last) * w;
  if (!add(last_start, last_bytes, last_end)) return fail("DAT final block end overflow");
  if (last_end > n) {
    return fail("DAT block-interleaved range ends at " + num(last_end) + ", beyond file size " + num(n) +
                " (inioffset=" + num(c.inioffset) + ", blocksize=" + num(c.blocksize) + ", valperblock=" + num(vpb) +
                ", valoffsets=" + num(c.valoffsets) + ", length=" + num(c.length) + ")");
  }
  // Every block lies between the first block's start and last_end, so no block offset below can
  // overflow or pass the end of the file; the blocks are disjoint, so length × w ≤ n.
  plan.start = c.inioffset + c.valoffsets;
  plan.blocksize = c.blocksize;
  plan.valperblock = vpb;
  plan.block_count = block_count;
  plan.end = last_end;
  return plan;
}

Result<std::vector<float>> decode_dat_component(std::span<const std::uint8_t> dat, const AtfxExternalComponent& c) {
  KORVANE_TRY(const DatPlan plan, plan_dat_component(dat.size(), c));
  std::vector<float> out;
  if (plan.length == 0) return out;
  // Room for the whole column at once, so that the resize for each run does not reallocate.
  out.reserve(static_cast<size_t>(plan.length));
  plan.for_each_run([&](u64 offset, u64 bytes) {
    decode_dat_samples(dat.subspan(static_cast<size_t>(offset), static_cast<size_t>(bytes)), plan.width, out);
  });
  return out;
}

std::string dat_unreadable_message(std::string_view dat_path, std::string_view atfx_path, std::string_view error) {
  std::string s = "Could not read DAT '";
  s.append(dat_path).append("' referenced by '").append(atfx_path).append("': ").append(error);
  return s;
}

std::string signal_decode_message(std::string_view name, std::string_view message) {
  std::string s = "Signal '";
  s.append(name).append("': ").append(message);
  return s;
}

}  // namespace korvane::readers::ci
