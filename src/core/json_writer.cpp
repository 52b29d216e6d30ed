#include "core/json_writer.h"

#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/huge_pages.h"
#include "core/number_format.h"
#include "core/parallel_for.h"
#include "core/text.h"

namespace korvane {

namespace {

char* put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr double kPowers10From8[] = {1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2, 1e3,
                                     1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14};

__extension__ typedef unsigned __int128 Bytes16;  // sixteen characters in one register
static_assert(std::endian::native == std::endian::little, "characters are packed into words low byte first");

// Every number below 10^4 as its four digit characters, the first in the lowest byte.
struct FourDigits {
  std::uint32_t chars[10000];
  constexpr FourDigits() : chars() {
    for (std::uint32_t i = 0; i < 10000; ++i) {
      chars[i] = (0x30 + i / 1000) | (0x30 + i / 100 % 10) << 8 | (0x30 + i / 10 % 10) << 16 | (0x30 + i % 10) << 24;
    }
  }
};
constexpr FourDigits kFourDigits;

// The eight decimal digits of v < 10^8, zero-padded, as eight characters in memory order.
std::uint64_t eight_digits(std::uint32_t v) {
  return kFourDigits.chars[v / 10000] | std::uint64_t{kFourDigits.chars[v % 10000]} << 32;
}

void store16(char* p, Bytes16 v) { std::memcpy(p, &v, sizeof v); }
void store8(char* p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); }

// The shortest round-trip text of a finite v exactly as std::to_chars writes it, for the common
// number of at most 15 significant digits between 1e-8 and 1e15; nullptr (nothing written) for
// any other. Such a number is the only decimal of at most 15 digits that reads as v (15 digits
// always survive the trip through a double), so it is the shortest; it is found as v scaled to
// 15 digits and rounded, and accepted only when dividing it back, one correctly rounded
// operation on exact values, gives v again. The text is put together in registers and written
// with stores of fixed size when at least 32 bytes are free before `limit`.
char* put_short_decimal(char* p, const char* limit, double v) {
  if (v == 0) {
    if (std::signbit(v)) *p++ = '-';
    *p++ = '0';
    return p;
  }
  const double a = std::fabs(v);
  if (!(a >= 1e-8 && a < 1e15)) return nullptr;
  const int e2 = static_cast<int>(std::bit_cast<std::uint64_t>(a) >> 52) - 1023;
  // The exponent of the leading digit: floor(e2 log10 2) or one more. Off by one at a power of
  // ten (which the nearest double misses), it costs only a fall back.
  int e10 = (e2 * 78913) >> 18;
  if (e10 < 14 && a >= kPowers10From8[e10 + 9]) ++e10;
  constexpr std::uint64_t kZeros = 0x3030303030303030;  // "00000000"
  Bytes16 d;                                            // the significant digits, from the first
  int n;                                                // how many
  int exp10;                                            // the exponent of the first
  // Most numbers have at most eight digits: tried first, below 10^8, with half the work.
  const int k8 = 7 - std::max(e10, -8);  // a × 10^k8 has 8 digits before the point
  const auto m8 = static_cast<std::int64_t>(a * kPow10[k8 < 0 ? 0 : k8] + 0.5);
  if (k8 >= 0 && m8 < 100'000'000 && static_cast<double>(m8) / kPow10[k8] == a) {
    const std::uint64_t chars = eight_digits(static_cast<std::uint32_t>(m8));
    const std::uint64_t set = chars ^ kZeros;
    const int first = std::countr_zero(set) / 8;
    n = (63 - std::countl_zero(set)) / 8 - first + 1;
    exp10 = 7 - first - k8;
    d = chars >> (8 * first);
  } else {
    const int k = 14 - std::max(e10, -8);  // a × 10^k has 15 digits before the point
    const auto m = static_cast<std::int64_t>(a * kPow10[k] + 0.5);
    if (m >= 1'000'000'000'000'000 || static_cast<double>(m) / kPow10[k] != a) return nullptr;
    // m as 16 characters (the first always '0'); the significant ones from `first` to `last`.
    const std::uint64_t high = eight_digits(static_cast<std::uint32_t>(m / 100'000'000));
    const std::uint64_t low = eight_digits(static_cast<std::uint32_t>(m % 100'000'000));
    const std::uint64_t high_set = high ^ kZeros, low_set = low ^ kZeros;
    const int first = high_set ? std::countr_zero(high_set) / 8 : 8 + std::countr_zero(low_set) / 8;
    const int last = low_set ? 8 + (63 - std::countl_zero(low_set)) / 8 : (63 - std::countl_zero(high_set)) / 8;
    n = last - first + 1;
    exp10 = 15 - first - k;
    d = (Bytes16{low} << 64 | high) >> (8 * first);
  }

  if (v < 0) *p++ = '-';
  char spare[32];
  char* out = limit - p >= 32 ? p : spare;
  // std::to_chars picks the shorter of the fixed and the scientific form, fixed on a tie.
  const int scientific = n + (n > 1 ? 1 : 0) + 4;  // the exponent has two digits here
  const int fixed = exp10 >= n - 1 ? exp10 + 1 : exp10 >= 0 ? n + 1 : n + 1 - exp10;
  int length;
  if (fixed > scientific) {
    out[0] = static_cast<char>(d & 0xFF);
    out[1] = '.';
    store16(out + 2, d >> 8);
    const int at = n > 1 ? n + 1 : 1;
    const int e = exp10 < 0 ? -exp10 : exp10;
    out[at] = 'e';
    out[at + 1] = exp10 < 0 ? '-' : '+';
    out[at + 2] = static_cast<char>('0' + e / 10);
    out[at + 3] = static_cast<char>('0' + e % 10);
    length = at + 4;
  } else if (exp10 >= n - 1) {  // an integer, zeros after its digits
    store16(out, d);
    store8(out + n, kZeros);
    length = exp10 + 1;
  } else if (exp10 >= 0) {  // the point among the digits
    store16(out, d);
    out[exp10 + 1] = '.';
    store16(out + exp10 + 2, d >> (8 * (exp10 + 1)));
    length = n + 1;
  } else {                            // "0.", zeros, the digits
    store8(out, 0x3030303030302E30);  // "0.000000"
    store16(out + 1 - exp10, d);
    length = n + 1 - exp10;
  }
  if (out == spare) std::memcpy(p, spare, static_cast<std::size_t>(length));
  return p + length;
}

// A number as value() writes it: at most 24 bytes, written within [p, limit).
char* put_number(char* p, const char* limit, double v) {
  if (!std::isfinite(v)) return put(p, "null");
  if (char* end = put_short_decimal(p, limit, v)) return end;
  return std::to_chars(p, p + JsonWriter::kNumberBound - 1, v).ptr;
}

// A float as value_f32() writes it: its own shortest round-trip digits, at most 15 bytes.
char* put_f32(char* p, char* limit, float v) {
  if (!std::isfinite(v)) return put(p, "null");
  return std::to_chars(p, limit, v).ptr;
}

// Appends to `out`, in place and without filling it first, what `write(p, limit)` writes into
// [p, limit) of the `bound` bytes after the text (returning where it ended). Grows as std::string
// does (at least doubling) when the capacity does not hold the bound.
template <typename Write>
void write_in_place(std::string& out, std::size_t bound, Write&& write) {
  const std::size_t at = out.size();
  out.resize_and_overwrite(at + bound, [&](char* data, std::size_t) {
    return static_cast<std::size_t>(write(data + at, data + at + bound) - data);
  });
}

constexpr std::size_t kMaxRowValues = 8;
// Arrays of at least this many numbers (a millisecond or two of formatting: shorter ones lose
// more to waking the helpers than they gain) are formatted side by side when the process may run
// on more than one core, in chunks of rows whose text is at most this long.
constexpr std::size_t kSideBySideNumbers = std::size_t{1} << 16;
constexpr std::size_t kChunkBytes = std::size_t{128} << 10;
// Buffers for chunks that run ahead, per thread that may take part.
constexpr std::size_t kBuffersPerSlot = 3;

// Whether long arrays are formatted side by side, for tests; below 0, by the work's size and the
// cores.
std::atomic<int> g_side_by_side_for_tests{-1};

bool side_by_side(std::size_t numbers) {
  const int forced = g_side_by_side_for_tests.load();
  if (forced >= 0) return forced > 0;
  return numbers >= kSideBySideNumbers && parallel_slots() > 1;
}

// Chunks of text formatted side by side and put one after another, in order, into one buffer. A
// chunk whose place is known when its thread starts it (every chunk before it has its length) is
// written straight into its place; one that runs ahead is written into a buffer of a small pool,
// and whichever thread gives it its place, its own or the one that finishes the chunk before it,
// copies it there. So no thread waits for another one, which may have been preempted, unless
// every buffer of the pool is ahead of a late chunk; and the copies, with the first touches of the
// reply's pages, are spread over the threads.
class OrderedChunks {
 public:
  OrderedChunks(std::size_t chunks, std::size_t chunk_bytes, std::size_t buffers)
      : chunk_bytes_(chunk_bytes),
        chunks_(chunks),
        pool_(std::make_unique_for_overwrite<char[]>(buffers * chunk_bytes)) {
    advise_huge_pages(pool_.get(), buffers * chunk_bytes);
    for (std::size_t b = 0; b < buffers; ++b) free_.push_back(pool_.get() + b * chunk_bytes);
  }

  // Chunk k, at most chunk_bytes written by `format(at, limit)` (returning its end), into `out`,
  // whose room ends at `out_limit`.
  template <typename Format>
  void write(std::size_t k, char* out, char* out_limit, const Format& format) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !free_.empty() || placed_ == k; });
    Chunk& chunk = chunks_[k];
    const bool direct = placed_ == k;
    char* const at = direct ? out + end_ : free_.back();
    if (!direct) free_.pop_back();
    lock.unlock();
    const std::size_t length =
        static_cast<std::size_t>(format(at, direct ? std::min(at + chunk_bytes_, out_limit) : at + chunk_bytes_) - at);
    lock.lock();
    chunk.length = length;
    if (direct) {
      end_ += length;
      ++placed_;
    } else {
      chunk.text = at;
    }
    // Places for every chunk ready next, copied by this thread.
    const std::size_t from = placed_;
    while (placed_ < chunks_.size() && chunks_[placed_].text) {
      chunks_[placed_].place = out + end_;
      end_ += chunks_[placed_].length;
      ++placed_;
    }
    const std::size_t to = placed_;
    if (from == to) {
      if (direct) changed_.notify_all();
      return;
    }
    lock.unlock();
    for (std::size_t j = from; j < to; ++j) std::memcpy(chunks_[j].place, chunks_[j].text, chunks_[j].length);
    lock.lock();
    for (std::size_t j = from; j < to; ++j) free_.push_back(chunks_[j].text);
    changed_.notify_all();
  }

  // The length of the chunks placed (all of them once every write has returned).
  std::size_t end() {
    std::lock_guard lock(mutex_);
    return end_;
  }

 private:
  struct Chunk {
    char* text = nullptr;  // in a pool buffer, when it ran ahead
    std::size_t length = 0;
    char* place = nullptr;
  };

  std::size_t chunk_bytes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t placed_ = 0;  // chunks with their place; the next one begins at end_
  std::size_t end_ = 0;
  std::vector<Chunk> chunks_;
  std::unique_ptr<char[]> pool_;
  std::vector<char*> free_;
};

}  // namespace

JsonWriter::JsonWriter(size_t reserve) {
  out_.reserve(reserve);
  if (reserve >= kHugePageRoom) advise_huge_pages(out_.data(), out_.capacity());
}

JsonWriter& JsonWriter::begin_object() {
  separate();
  out_ += '{';
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  out_ += '}';
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  separate();
  out_ += '[';
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_ += ']';
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view k) {
  separate();
  append_json_string(out_, k);
  out_ += ':';
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  out_ += "null";
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(double v) {
  separate();
  // 32 bytes of room, where the capacity has them, let the common number be written with stores
  // of fixed size; a writer sized by the bounds still never grows.
  const std::size_t room = std::max(kNumberBound, std::min<std::size_t>(32, out_.capacity() - out_.size()));
  write_in_place(out_, room, [&](char* p, char* limit) { return put_number(p, limit, v); });
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::value_f32(float v) {
  separate();
  write_in_place(out_, kF32Bound, [&](char* p, char* limit) { return put_f32(p, limit, v); });
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::f32_array(std::span<const float> values) {
  separate();
  write_in_place(out_, f32_array_bound(values.size()), [&](char* p, char* limit) {
    *p++ = '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) *p++ = ',';
      p = put_f32(p, limit, values[i]);
    }
    *p++ = ']';
    return p;
  });
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view s) {
  separate();
  append_json_string(out_, s);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::boolean(bool v) {
  separate();
  out_ += v ? "true" : "false";
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::u64(std::uint64_t v) {
  separate();
  append_u64(out_, v);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::i64(std::int64_t v) {
  separate();
  append_i64(out_, v);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
  separate();
  out_ += json;
  need_comma_ = true;
  return *this;
}

// A piece of raw text of a row, kept in 16 bytes when it fits, so that it is written with one
// store of fixed size where the room allows.
struct Piece {
  char text[16] = {};
  std::string_view whole;
  bool fits = false;
  explicit Piece(std::string_view s) : whole(s), fits(s.size() <= sizeof text) {
    if (fits) std::memcpy(text, s.data(), s.size());
  }
  char* put(char* p, const char* limit) const {
    if (fits && limit - p >= static_cast<std::ptrdiff_t>(sizeof text)) {
      std::memcpy(p, text, sizeof text);
      return p + whole.size();
    }
    std::memcpy(p, whole.data(), whole.size());
    return p + whole.size();
  }
};

struct JsonWriter::RowSource {
  RowShape shape;
  RowFill fill;
  const void* source;
  std::vector<Piece> pieces;

  RowSource(RowShape s, RowFill f, const void* src) : shape(s), fill(f), source(src) {
    for (std::string_view piece : shape.pieces) pieces.emplace_back(piece);
  }

  // Writes rows [first, end) at `p`, each but the array's first after a comma, within [p, limit);
  // returns the end.
  char* write(char* p, const char* limit, std::size_t first, std::size_t end) const {
    constexpr std::size_t kBlock = 256;  // rows whose numbers are fetched at once
    double v[kBlock * kMaxRowValues];
    for (std::size_t block = first; block < end; block += kBlock) {
      const std::size_t rows = std::min(kBlock, end - block);
      fill(source, block, rows, v);
      const double* number = v;
      for (std::size_t i = block; i < block + rows; ++i) {
        if (i) *p++ = ',';
        p = pieces[0].put(p, limit);
        for (std::size_t k = 0; k < shape.values; ++k) {
          p = put_number(p, limit, *number++);
          p = pieces[k + 1].put(p, limit);
        }
      }
    }
    return p;
  }
};

JsonWriter& JsonWriter::rows(std::size_t count, RowShape shape, RowFill fill, const void* source) {
  separate();
  out_ += '[';
  const RowSource rows_of{shape, fill, source};
  const std::size_t per_row = shape.bound();
  if (!side_by_side(count * shape.values) || count < 2) {
    write_in_place(out_, count * per_row, [&](char* p, char* limit) { return rows_of.write(p, limit, 0, count); });
  } else {
    const std::size_t rows_per_chunk = std::max<std::size_t>(1, kChunkBytes / per_row);
    const std::size_t chunks = (count + rows_per_chunk - 1) / rows_per_chunk;
    OrderedChunks ordered(chunks, rows_per_chunk * per_row, kBuffersPerSlot * parallel_slots());
    write_in_place(out_, count * per_row, [&](char* p, char* room_limit) {
      parallel_for(chunks, [&](std::size_t k, std::size_t) {
        ordered.write(k, p, room_limit, [&](char* at, char* limit) {
          const std::size_t first = k * rows_per_chunk;
          return rows_of.write(at, limit, first, std::min(count, first + rows_per_chunk));
        });
      });
      return p + ordered.end();
    });
  }
  out_ += ']';
  need_comma_ = true;
  return *this;
}

void JsonWriter::set_side_by_side_for_tests(std::optional<bool> on) {
  g_side_by_side_for_tests = on ? static_cast<int>(*on) : -1;
}

JsonWriter& JsonWriter::number_array(std::span<const double> values) {
  static constexpr std::string_view kBare[] = {"", ""};
  const RowFill fill = [](const void* source, std::size_t first, std::size_t count, double* out) {
    const auto& values_of = *static_cast<const std::span<const double>*>(source);
    std::copy_n(values_of.begin() + static_cast<std::ptrdiff_t>(first), count, out);
  };
  return rows(values.size(), RowShape{1, kBare}, fill, &values);
}

JsonWriter& JsonWriter::number_array(std::vector<double>&& values) {
  number_array(std::span<const double>(values));
  std::vector<double>().swap(values);
  return *this;
}

JsonWriter& JsonWriter::string_array(std::span<const std::string> values) {
  begin_array();
  for (const auto& s : values) value(s);
  return end_array();
}

JsonWriter& JsonWriter::string_map(const std::map<std::string, std::string>& m) {
  begin_object();
  for (const auto& [k, v] : m) field(k, v);
  return end_object();
}

std::size_t JsonWriter::string_array_bound(std::span<const std::string> values) {
  std::size_t n = 3;
  for (const std::string& s : values) n += string_bound(s);
  return n;
}

std::size_t JsonWriter::string_map_bound(const std::map<std::string, std::string>& m) {
  std::size_t n = 3;
  for (const auto& [k, v] : m) n += string_bound(k) + string_bound(v);
  return n;
}

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    // Copy the longest run that needs no escaping and is plain ASCII.
    size_t j = i;
    while (j < n) {
      const unsigned char c = static_cast<unsigned char>(s[j]);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++j;
    }
    out.append(s.data() + i, j - i);
    i = j;
    if (i >= n) break;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const size_t len = utf8_sequence_length(s, i);
      if (len == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no valid sequence
        ++i;
      } else {
        out.append(s.data() + i, len);
        i += len;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    ++i;
  }
  out += '"';
}

}  // namespace korvane
