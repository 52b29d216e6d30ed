// read_rucd on a 100,000-row, three-channel table with its WAV header, against a plain read of
// the same CSV bytes.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_files.h"
#include "fixtures/rucd_csv_writer.h"
#include "fixtures/wav_writer.h"
#include "readers/rucd.h"

namespace {

struct Pair {
  std::string csv;
  std::string wav;
};

const Pair& pair() {
  static const Pair p = [] {
    Pair out;
    out.csv = korvane::bench::bench_file("korvane-bench-rucd.csv", korvane::testing::rucd_csv_text({3, 100'000}));
    korvane::testing::FmtChunk fmt;
    fmt.channels = 4;
    korvane::testing::KohChunk koh;
    koh.options = 0x0101;
    const auto wav = korvane::testing::WavFile().fmt(fmt).koh(koh).data(std::vector<std::uint8_t>(16)).bytes();
    out.wav = korvane::bench::bench_file("korvane-bench-rucd.wav", std::string(wav.begin(), wav.end()));
    return out;
  }();
  return p;
}

std::int64_t csv_bytes() { return static_cast<std::int64_t>(std::filesystem::file_size(pair().csv)); }

void BM_PlainRead(benchmark::State& state) { korvane::bench::plain_read_benchmark(state, pair().csv); }

void BM_ReadRucd(benchmark::State& state) {
  for (auto _ : state) {
    auto r = korvane::readers::read_rucd(pair().wav);
    if (!r.ok() || r->rpm.size() != 100'000 || !r->warnings.empty()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() * csv_bytes());
}

void BM_ReadRucdWithReply(benchmark::State& state) {
  for (auto _ : state) {
    auto r = korvane::readers::read_rucd(pair().wav);
    std::string json = korvane::readers::rucd_measurement_json(*r);
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(state.iterations() * csv_bytes());
}

}  // namespace

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRucd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRucdWithReply)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
  (void)pair();  // written before any timing starts
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(pair().csv);
  std::filesystem::remove(pair().wav);
  return 0;
}
