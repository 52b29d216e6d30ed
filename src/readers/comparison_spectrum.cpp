/*
 * Loads the points of one spectrum channel, named by its id, and writes them as JSON. The
 * extension picks the same readers as the metadata summary uses, and both the channel records and
 * the plain two-column files end in spectrum_of, which derives fmax and df and then filters the
 * points. A successful result therefore has at least one point, and all its points are finite.
 */
#include "readers/comparison_spectrum.h"

#include <array>
#include <cmath>

#include "core/text.h"
#include "readers/ci/ci_record.h"
#include "readers/comparison_metadata.h"
#include "readers/fft_csv.h"
#include "readers/file_kinds.h"
#include "readers/rucd.h"

namespace korvane::readers {
namespace {

Failure not_found(const std::string& channel_id, const std::string& path) {
  return fail("Spectrum channel '" + channel_id + "' was not found in '" + to_valid_utf8(path) + "'.");
}

// The first spectrum channel of `record` with exactly that id.
template <typename Record>
Result<ComparisonSpectrum> channel_spectrum(const Record& record, const std::string& path,
                                            const std::string& channel_id) {
  // A channel with the right id but another dataType is passed over, so asking for it gives the
  // same not-found failure as an unknown id.
  for (const auto& c : record.channels)
    if (c.id == channel_id && c.dataType == "spectrum") return build_comparison_spectrum(c.id, c.x, c.y);
  return not_found(channel_id, path);
}

// The spectrum of all the channel's pairs: fmax and df look at every frequency, the points keep
// the pairs whose values are both finite.
Result<ComparisonSpectrum> spectrum_of(const std::string& channel_id, std::vector<ComparisonPoint> pairs) {
  // fmax and df must be taken before the erase below. For the pairs (1, 2), (2, NaN), (4, 3) they
  // give fmax 4 and df 1; after the erase the neighbours would be 1 and 4, and df would come out
  // as 3.
  ComparisonSpectrum s;
  s.fmax = largest_finite_frequency(pairs, &ComparisonPoint::frequency);
  s.df = first_positive_frequency_step(pairs, &ComparisonPoint::frequency);
  std::erase_if(pairs,
                [](const ComparisonPoint& p) { return !std::isfinite(p.frequency) || !std::isfinite(p.amplitude); });
  if (pairs.empty()) return fail("Spectrum channel '" + channel_id + "' contains no finite data points.");
  s.channelId = channel_id;
  s.points = std::move(pairs);
  return s;
}

Result<ComparisonSpectrum> plain_spectrum(const std::string& path, const std::string& channel_id, bool csv) {
  // The id is checked before the file is touched, so a wrong id is reported as not found even when
  // the file could not be read.
  if (channel_id != "ch1") return not_found(channel_id, path);
  if (csv && is_rucd_measurement(path)) return fail("RUCD CSV does not contain a Compare spectrum.");
  KORVANE_TRY(FftCsvSpectrum spectrum, read_fft_csv(path));
  return spectrum_of(channel_id, std::move(spectrum.data));  // the read points become the spectrum's
}

}  // namespace

Result<ComparisonSpectrum> build_comparison_spectrum(const std::string& channel_id, std::span<const double> x,
                                                     std::span<const double> y) {
  // The loop below indexes both spans by the length of x, so unequal lengths have to be refused
  // first. Two empty spans pass this check and fail in spectrum_of for want of points.
  if (x.size() != y.size()) {
    return fail("Spectrum channel '" + channel_id + "' has mismatched frequency/amplitude lengths: " +
                std::to_string(x.size()) + " vs " + std::to_string(y.size()) + ".");
  }
  std::vector<ComparisonPoint> pairs(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) pairs[i] = {x[i], y[i]};
  return spectrum_of(channel_id, std::move(pairs));
}

Result<ComparisonSpectrum> read_comparison_spectrum(const std::string& path, const std::string& channel_id) {
  const std::string extension = file_extension(path);
  const std::optional<FileKind> kind = file_kind_of_extension(extension);
  if (kind) switch (*kind) {
      case FileKind::fft: {
        KORVANE_TRY(const Measurement m, read_comparison_fft_file(path));
        return channel_spectrum(m, path, channel_id);
      }
      case FileKind::atfx:
      case FileKind::rec: {
        KORVANE_TRY(const ci::CiMeasurement m, ci::read_ci_record(path));
        return channel_spectrum(m, path, channel_id);
      }
      case FileKind::csv: return plain_spectrum(path, channel_id, true);
      case FileKind::txt: return plain_spectrum(path, channel_id, false);
      // Leaves the switch for the failure below, the same one an unknown extension gets; the
      // metadata reader instead answers a readable recording with none.
      case FileKind::wav: break;  // a recording offers no spectrum
    }
  return fail("Unsupported comparison spectrum extension: ." + extension);
}

namespace {
// One point: [frequency,amplitude].
constexpr std::array<std::string_view, 3> kPointPieces = {"[", ",", "]"};
}  // namespace

void write_json(JsonWriter& w, const ComparisonSpectrum& s) {
  w.begin_object();
  w.field("channelId", s.channelId);
  // Each row takes its two numbers through the callback, so the points are written straight from
  // `s` without a second array.
  w.key("points").number_rows<2>(s.points.size(), kPointPieces, [&](std::size_t i) {
    return std::array{s.points[i].frequency, s.points[i].amplitude};
  });
  if (s.fmax) w.field("fmax", *s.fmax);
  if (s.df) w.field("df", *s.df);
  w.end_object();
}

std::string comparison_spectrum_json(const ComparisonSpectrum& s) {
  // The size is summed from parts: 64 for the fixed text, the id, two numbers for fmax and df, and
  // the rows. A field added to write_json needs its share here too.
  JsonWriter w(64 + JsonWriter::string_bound(s.channelId) + 2 * JsonWriter::kNumberBound +
               JsonWriter::number_rows_bound<2>(s.points.size(), kPointPieces));
  write_json(w, s);
  return w.take();
}

}  // namespace korvane::readers
