// read_rucd on a 100,000-row, three-channel table with its WAV header:
//   - the whole korvane-invoke process against numpy.loadtxt of the same CSV in a python3
//     process, run in turn (target at most 0.7), and its peak memory against the reply's size
//     (target at most 2);
//   - the whole korvane-invoke process refusing a plain spectrum CSV of 2,000,000 lines (as the page
//     tries read_rucd first for a .csv), beside KORVANE_BENCH_BASE's korvane-invoke when it is set,
//     and against fft_csv_floor reading the same file;
//   - inside the benchmark, the reader alone and the reader with its reply, in turn;
//   - Google Benchmark runs of the same (and of a plain read of the CSV) for profiling.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "bench_files.h"
#include "bench_paired.h"
#include "bench_process.h"
#include "fixtures/rucd_csv_writer.h"
#include "fixtures/wav_writer.h"
#include "readers/rucd.h"

namespace {

using namespace korvane;

constexpr std::size_t kRows = 100'000;

struct Pair {
  std::string csv;
  std::string wav;
};

const Pair& pair() {
  static const Pair p = [] {
    Pair out;
    out.csv = bench::bench_file("korvane-bench-rucd.csv", testing::rucd_csv_text({3, kRows}));
    testing::FmtChunk fmt;
    fmt.channels = 4;
    testing::KohChunk koh;
    koh.options = 0x0101;
    const auto wav = testing::WavFile().fmt(fmt).koh(koh).data(std::vector<std::uint8_t>(16)).bytes();
    out.wav = bench::bench_file("korvane-bench-rucd.wav", std::string(wav.begin(), wav.end()));
    return out;
  }();
  return p;
}

void whole_process_figures() {
  std::printf("\nread_rucd, %zu rows of 3 channels (%.1f MB), whole processes in turn:\n", kRows,
              static_cast<double>(std::filesystem::file_size(pair().csv)) / 1e6);
  bench::reply_against_loadtxt("read_rucd", "{\"filePath\":\"" + pair().wav + "\"}", pair().csv, ';', 3);

  const std::string spectrum =
      bench::bench_file("korvane-bench-rucd-spectrum.csv", bench::spectrum_csv_text(2'000'000));
  const std::string args = "{\"filePath\":\"" + spectrum + "\"}";
  const std::string invoke = bench::build_program("korvane-invoke");
  const std::string floor = bench::build_program("bench/fft_csv_floor");
  const std::string base = bench::base_invoke();
  std::printf("\nread_rucd refusing a plain spectrum CSV of 2,000,000 lines (%.1f MB), whole processes in turn:\n",
              static_cast<double>(std::filesystem::file_size(spectrum)) / 1e6);
  std::vector<bench::Side> sides{{"korvane-invoke read_rucd",
                                  [&] {
                                    return bench::process({invoke, "read_rucd", args}, 1);
                                  }},
                                 {"fft_csv_floor reading it", [&] {
                                    return bench::process({floor, spectrum});
                                  }}};
  if (!base.empty())
    sides.push_back({"base korvane-invoke read_rucd", [&] { return bench::process({base, "read_rucd", args}, 1); }});
  bench::run_in_turn(sides);
  bench::print_ratio("read_rucd / fft_csv_floor", sides[0], sides[1]);
  if (!base.empty()) bench::print_ratio("read_rucd / base read_rucd", sides[0], sides[2]);
  std::filesystem::remove(spectrum);
}

void in_process_figures() {
  std::printf("\nread_rucd, %zu rows, inside the benchmark, in turn:\n", kRows);
  std::vector<bench::Side> sides{
      {"read_rucd", [] { return bench::timed([] { benchmark::DoNotOptimize(readers::read_rucd(pair().wav)); }); }},
      {"read_rucd + reply",
       [] {
         return bench::timed([] {
           auto r = readers::read_rucd(pair().wav);
           benchmark::DoNotOptimize(readers::rucd_measurement_json(*r));
         });
       }},
  };
  bench::run_in_turn(sides);
  std::printf("  the reply's share of the command: %.0f %%\n", 100.0 * (1 - sides[0].median() / sides[1].median()));
}

void BM_PlainRead(benchmark::State& state) { bench::plain_read_benchmark(state, pair().csv); }

void BM_ReadRucd(benchmark::State& state) {
  for (auto _ : state) {
    auto r = readers::read_rucd(pair().wav);
    if (!r.ok() || r->rpm.size() != kRows || !r->warnings.empty()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r);
  }
}

void BM_ReadRucdWithReply(benchmark::State& state) {
  for (auto _ : state) {
    auto r = readers::read_rucd(pair().wav);
    benchmark::DoNotOptimize(readers::rucd_measurement_json(*r));
  }
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadRucd)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);
BENCHMARK(BM_ReadRucdWithReply)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

}  // namespace

int main(int argc, char** argv) {
  (void)pair();  // written before any timing starts
  bench::figures_then_benchmarks(argc, argv, [] {
    whole_process_figures();  // first, while this process is small (a child's peak memory counts it)
    in_process_figures();
  });
  std::filesystem::remove(pair().csv);
  std::filesystem::remove(pair().wav);
  return 0;
}
