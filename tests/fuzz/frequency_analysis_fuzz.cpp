// Any spectrum, reference, status and settings through the analysis and its writer: a result
// (valid JSON) or a message text, never a crash or undefined behaviour.
//   byte 0: bit 0 measured, bit 1 no reference, bit 2 frequencies as running sums of |value|
//   then the settings (four doubles, three u64), the reference (double), and (value, amplitude)
//   pairs of doubles.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "analysis/frequency_analysis.h"
#include "commands/wire/analysis_wire.h"
#include "fuzz_reply.h"

namespace {

template <typename T>
T take(const std::uint8_t*& p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  p += sizeof v;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane::analysis;
  constexpr std::size_t kHeader = 1 + 4 * 8 + 3 * 8 + 8;
  if (size < kHeader) return 0;
  const std::uint8_t* p = data;
  const std::uint8_t flags = *p++;
  FrequencyAnalysisSettings s;
  s.global_threshold_ratio = take<double>(p);
  s.min_prominence_ratio = take<double>(p);
  s.harmonic_candidate_threshold_ratio = take<double>(p);
  s.harmonic_classification_tolerance_bins = take<double>(p);
  s.prominence_half_window_bins = take<std::uint64_t>(p);
  s.prominence_guard_bins = take<std::uint64_t>(p);
  s.separation_bins = take<std::uint64_t>(p);
  const double reference = take<double>(p);
  std::vector<double> f, a;
  double sum = 0;
  while (static_cast<std::size_t>(data + size - p) >= 16) {
    const double v = take<double>(p);
    sum += std::fabs(v);
    f.push_back(flags & 4 ? sum : v);
    a.push_back(take<double>(p));
  }
  auto r = analyze_frequency_spectrum(std::move(f), a, flags & 2 ? std::nullopt : std::optional<double>(reference),
                                      flags & 1 ? "measured" : "entered", s);
  korvane::fuzzing::expect_reply(r, [](const auto& result) {
    korvane::JsonWriter w;
    write_json(w, result);
    return w.str();
  });
  return 0;
}
