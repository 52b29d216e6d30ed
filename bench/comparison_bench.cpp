// The comparison loaders on large spectra, reply JSON included, each against the viewer's reader
// and reply of the same file: a 1,000,000-line plain spectrum CSV (read_fft_csv) and an ATFX file
// with one 1,000,000-line autopower spectrum (read_ci_record).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "bench_files.h"
#include "fixtures/ci_fixtures.h"
#include "readers/ci/ci_record.h"
#include "readers/comparison_metadata.h"
#include "readers/comparison_spectrum.h"
#include "readers/fft_csv.h"

namespace {

constexpr int kLines = 1'000'000;

const std::string& csv_file() {
  static const std::string path =
      korvane::bench::bench_file("korvane-bench-comparison.csv", korvane::bench::spectrum_csv_text(kLines));
  return path;
}

const std::filesystem::path& atfx_folder() {
  static const std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvane-bench-comparison";
  return dir;
}

const std::string& atfx_file() {
  static const std::string path = [] {
    std::filesystem::create_directories(atfx_folder());
    korvane::testing::CiSubmatrix sm{.x_step = 0.03125, .x_unit = "Hz", .signals = {}};
    korvane::testing::CiSignal s{"APS(Ch1)", "Autopower Spectrum", "g^2", "Acceleration^2",
                                 {{"amplitude scaling", "RMS"}, {"window type", "Hanning"}, {"spectrum format", "Power"}},
                                 {}};
    s.values.resize(kLines);
    for (int i = 0; i < kLines; ++i) s.values[static_cast<std::size_t>(i)] = 1.0 / (1 + i % 977);
    sm.signals = {s};
    korvane::testing::CiFixture f;
    f.submatrices = {sm};
    return korvane::testing::write_ci_fixture(atfx_folder(), "aps", f);
  }();
  return path;
}

using FileFn = const std::string& (*)();

void BM_CsvViewerReply(benchmark::State& state) {
  for (auto _ : state) {
    auto r = korvane::readers::read_fft_csv(csv_file());
    std::string json = korvane::readers::fft_csv_spectrum_json(*r);
    benchmark::DoNotOptimize(json);
  }
}

void BM_AtfxViewerReply(benchmark::State& state) {
  for (auto _ : state) {
    auto r = korvane::readers::ci::read_ci_record(atfx_file());
    if (!r.ok()) state.SkipWithError("read failed");
    std::string json = korvane::readers::ci::ci_measurement_json(*r);
    benchmark::DoNotOptimize(json);
  }
}

void BM_ComparisonMetadata(benchmark::State& state, FileFn file) {
  for (auto _ : state) {
    auto r = korvane::readers::read_comparison_file_metadata(file());
    if (!r.ok() || !r->has_value()) state.SkipWithError("listing failed");
    std::string json = korvane::readers::comparison_file_metadata_json(*r);
    benchmark::DoNotOptimize(json);
  }
}

void BM_ComparisonSpectrum(benchmark::State& state, FileFn file, const char* channel_id) {
  for (auto _ : state) {
    auto r = korvane::readers::read_comparison_spectrum(file(), channel_id);
    if (!r.ok() || r->points.size() != kLines) state.SkipWithError("spectrum failed");
    std::string json = korvane::readers::comparison_spectrum_json(*r);
    benchmark::DoNotOptimize(json);
  }
}

}  // namespace

int main(int argc, char** argv) {
  (void)csv_file();  // written before any timing starts
  (void)atfx_file();
  const auto ms = benchmark::kMillisecond;
  benchmark::RegisterBenchmark("CsvViewerReply", BM_CsvViewerReply)->Unit(ms);
  benchmark::RegisterBenchmark("CsvComparisonMetadata", BM_ComparisonMetadata, &csv_file)->Unit(ms);
  benchmark::RegisterBenchmark("CsvComparisonSpectrum", BM_ComparisonSpectrum, &csv_file, "ch1")->Unit(ms);
  benchmark::RegisterBenchmark("AtfxViewerReply", BM_AtfxViewerReply)->Unit(ms);
  benchmark::RegisterBenchmark("AtfxComparisonMetadata", BM_ComparisonMetadata, &atfx_file)->Unit(ms);
  benchmark::RegisterBenchmark("AtfxComparisonSpectrum", BM_ComparisonSpectrum, &atfx_file, "ci-1")->Unit(ms);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(csv_file());
  std::filesystem::remove_all(atfx_folder());
  return 0;
}
