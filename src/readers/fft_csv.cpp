#include "readers/fft_csv.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string_view>

#include "core/file_read.h"
#include "core/huge_pages.h"
#include "core/number_parse.h"
#include "core/os_error.h"
#include "core/text.h"

namespace korvane::readers {
namespace {

constexpr std::size_t kReadBuffer = 8192;
// A spectrum's points are reserved up front for a line of 16 bytes on average (one point's
// size: the room is at most the file's size, and a line rarely is shorter), at most
// kMostReservedPoints; a longer spectrum grows beyond it.
constexpr std::size_t kPointLineBytes = 16;
constexpr std::size_t kMostReservedPoints = std::size_t{1} << 24;
constexpr std::size_t kFirstPoints = 4096;

// Room for `count` points, at least twice as many as `points` holds when they fill it, advised
// onto huge pages before the points are copied into it: the pages of a long spectrum are faulted
// in a few at a time, not one per 4 KiB. Reserved room that is never written costs no memory.
void grow(std::vector<FftCsvPoint>& points, std::size_t count) {
  std::vector<FftCsvPoint> more;
  more.reserve(std::max({kFirstPoints, count, 2 * points.capacity()}));
  advise_huge_pages(more.data(), more.capacity() * sizeof(FftCsvPoint));
  more.insert(more.end(), points.begin(), points.end());
  points.swap(more);
}

// The point of one line, or none when the line is passed over.
std::optional<FftCsvPoint> parse_line(std::string_view raw) {
  const std::string_view line = trim_unicode(raw);
  if (line.empty()) return std::nullopt;
  const char delimiter = line.find(';') != std::string_view::npos ? ';' : ',';
  const size_t first = line.find(delimiter);
  if (first == std::string_view::npos) return std::nullopt;  // a single field
  size_t second = line.find(delimiter, first + 1);
  if (second == std::string_view::npos) second = line.size();
  const auto frequency = parse_decimal(trim_unicode(line.substr(0, first)));
  if (!frequency) return std::nullopt;
  const auto amplitude = parse_decimal(trim_unicode(line.substr(first + 1, second - first - 1)));
  if (!amplitude) return std::nullopt;
  return FftCsvPoint{*frequency, *amplitude};
}

// The common line read where it stands in the reader's buffer: a number, the delimiter, a number
// and the line's end, nothing else. Sets `point` and returns the bytes that the line takes with
// its line end, or 0 for any other line (which parse_line then reads). Such a line needs no
// trimming, holds ";" exactly when its delimiter is one, is ASCII (so valid UTF-8) and shorter
// than the buffer; and a number that ends where its field does reads as parse_decimal reads it.
std::size_t common_line_point(std::string_view ahead, FftCsvPoint& point) {
  const char* const begin = ahead.data();
  const char* const end = begin + ahead.size();
  const char* p = parse_decimal_prefix(begin, end, point.frequency);
  if (!p || p == end || (*p != ';' && *p != ',')) return 0;
  p = parse_decimal_prefix(p + 1, end, point.amplitude);
  if (!p || p == end) return 0;
  if (*p == '\r' && end - p >= 2) ++p;
  if (*p != '\n') return 0;
  return static_cast<std::size_t>(p + 1 - begin);
}

}  // namespace

FftCsvPoints::FftCsvPoints(ReadFile file) : file_(std::move(file)), lines_(file_.fd(), kReadBuffer, LineBytes::text) {}

Result<FftCsvPoints> FftCsvPoints::open(const std::string& path) {
  auto file = ReadFile::open(path);
  if (!file.ok()) return fail("Грешка при отваряне на файла: " + file.error());
  // A folder fails on its first read; a device or FIFO could stream without end and is refused.
  if (!file->is_regular() && !S_ISDIR(file->info().st_mode)) {
    return fail("Грешка при отваряне на файла: " + os_error_text(EINVAL));
  }
  return FftCsvPoints(std::move(file).value());
}

bool FftCsvPoints::next(FftCsvPoint& point) {
  std::string_view line;
  for (;;) {
    if (const std::size_t used = common_line_point(lines_.buffered(), point)) {
      lines_.consume(used);
      return true;
    }
    if (!lines_.next(line)) return false;
    if (auto p = parse_line(line)) {
      point = *p;
      return true;
    }
  }
}

Result<void> FftCsvPoints::status() const {
  if (lines_.failed()) return fail("Грешка при четене на ред: " + lines_.error());
  return {};
}

Result<FftCsvSpectrum> read_fft_csv(const std::string& path) {
  KORVANE_TRY(FftCsvPoints points, FftCsvPoints::open(path));
  FftCsvSpectrum spectrum;
  grow(spectrum.data,
       static_cast<std::size_t>(std::min<std::uint64_t>(points.file_size() / kPointLineBytes, kMostReservedPoints)));
  FftCsvPoint point;
  while (points.next(point)) {
    if (spectrum.data.size() == spectrum.data.capacity()) grow(spectrum.data, 0);
    spectrum.data.push_back(point);
  }
  KORVANE_TRY_VOID(points.status());
  return spectrum;
}

namespace {
// One point: {"frequency":…,"amplitude":…}.
constexpr std::array<std::string_view, 3> kPointPieces = {"{\"frequency\":", ",\"amplitude\":", "}"};
}  // namespace

void write_json(JsonWriter& w, const FftCsvSpectrum& spectrum) {
  const auto& points = spectrum.data;
  w.begin_object();
  w.key("data").number_rows<2>(points.size(), kPointPieces, [&](std::size_t i) {
    return std::array{points[i].frequency, points[i].amplitude};
  });
  w.end_object();
}

std::string fft_csv_spectrum_json(const FftCsvSpectrum& spectrum) {
  JsonWriter w(16 + JsonWriter::number_rows_bound<2>(spectrum.data.size(), kPointPieces));
  write_json(w, spectrum);
  return w.take();
}

}  // namespace korvane::readers
