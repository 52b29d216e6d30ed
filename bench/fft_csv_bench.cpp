// read_fft_csv on a 1,000,000-line spectrum file, against a plain read of the same bytes.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_files.h"
#include "readers/fft_csv.h"

namespace {

const std::string& spectrum_file() {
  static const std::string path =
      korvane::bench::bench_file("korvane-bench-fft.csv", korvane::bench::spectrum_csv_text(1'000'000));
  return path;
}

std::int64_t file_bytes() { return static_cast<std::int64_t>(std::filesystem::file_size(spectrum_file())); }

void BM_PlainRead(benchmark::State& state) { korvane::bench::plain_read_benchmark(state, spectrum_file()); }

void BM_ReadFftCsv(benchmark::State& state) {
  for (auto _ : state) {
    auto r = korvane::readers::read_fft_csv(spectrum_file());
    if (!r.ok() || r->data.size() != 1'000'000) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() * file_bytes());
}

void BM_ReadFftCsvWithReply(benchmark::State& state) {
  for (auto _ : state) {
    auto r = korvane::readers::read_fft_csv(spectrum_file());
    std::string json = korvane::readers::fft_csv_spectrum_json(*r);
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(state.iterations() * file_bytes());
}

}  // namespace

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFftCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFftCsvWithReply)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
  (void)spectrum_file();  // written before any timing starts
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(spectrum_file());
  return 0;
}
