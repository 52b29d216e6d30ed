// read_fft_csv on a plain spectrum file of 1,000,000 lines:
//   - the whole korvane-invoke process against numpy.loadtxt and pandas.read_csv (C engine) of the
//     same file in python3 processes, run in turn (target at most 0.4 of numpy.loadtxt on an idle
//     machine, 0.7 with one spinner per core), and its peak memory against the reply's size
//     (target at most the reply + 32 MB), also at 5,000,000 lines;
//   - the whole korvane-invoke process against bench/fft_csv_floor (a one-thread mmap +
//     std::from_chars reader) of the same file, in turn, at 1,000,000 and 5,000,000 lines (target
//     at most 1.3), beside KORVANE_BENCH_BASE's korvane-invoke when it is set;
//   - inside the benchmark, the reader alone and the reader with its reply, in turn;
//   - Google Benchmark runs of the same (and of a plain read of the file) for profiling.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "bench_files.h"
#include "bench_paired.h"
#include "bench_process.h"
#include "readers/fft_csv.h"

namespace {

using namespace korvane;

constexpr int kLines = 1'000'000;
constexpr int kLongLines = 5'000'000;

const std::string& spectrum_file() {
  static const std::string path = bench::bench_file("korvane-bench-fft.csv", bench::spectrum_csv_text(kLines));
  return path;
}

std::string args_of(const std::string& path) { return "{\"filePath\":\"" + path + "\"}"; }

// korvane-invoke's read_fft_csv of `file` against the one-thread floor reader, whole processes in
// turn; `sides` is left with korvane-invoke's side first.
void against_floor(const std::string& file, int lines, std::vector<bench::Side>& sides) {
  const std::string invoke = bench::build_program("korvane-invoke");
  const std::string floor = bench::build_program("bench/fft_csv_floor");
  const std::string base = bench::base_invoke();
  std::printf(
      "\nread_fft_csv against the one-thread mmap + std::from_chars reader, %d lines (%.1f MB), whole "
      "processes in turn:\n",
      lines, static_cast<double>(std::filesystem::file_size(file)) / 1e6);
  sides = {{"korvane-invoke read_fft_csv",
            [invoke, file] {
              return bench::process({invoke, "read_fft_csv", args_of(file)});
            }},
           {"fft_csv_floor", [floor, file] {
              return bench::process({floor, file});
            }}};
  if (!base.empty())
    sides.push_back({"base korvane-invoke read_fft_csv", [base, file] {
                       return bench::process({base, "read_fft_csv", args_of(file)});
                     }});
  bench::run_in_turn(sides);
  bench::print_ratio("korvane-invoke / floor", sides[0], sides[1], 1.3);
  if (!base.empty()) bench::print_ratio("base korvane-invoke / floor", sides[2], sides[1]);
}

void whole_process_figures() {
  const std::string& file = spectrum_file();
  std::printf("\nread_fft_csv, %d lines (%.1f MB), whole processes in turn:\n", kLines,
              static_cast<double>(std::filesystem::file_size(file)) / 1e6);
  // A busy machine: KORVANE_BENCH_BUSY set (as for a run under the busy tool, whose spinners the
  // load average shows only after a while), or a load average of at least one task per core.
  const bool busy =
      std::getenv("KORVANE_BENCH_BUSY") != nullptr || bench::load_average() >= std::thread::hardware_concurrency();
  std::printf("  (the time target of a%s machine)\n", busy ? " busy" : "n idle");
  bench::reply_against_loadtxt("read_fft_csv", args_of(file), file, ';', 1,
                               {.ratio = busy ? 0.7 : 0.4, .memory_over_reply_mb = 32, .pandas = true});

  std::vector<bench::Side> sides;
  against_floor(file, kLines, sides);

  const std::string invoke = bench::build_program("korvane-invoke");
  const std::string long_file = bench::bench_file("korvane-bench-fft-long.csv", bench::spectrum_csv_text(kLongLines));
  against_floor(long_file, kLongLines, sides);
  std::string reply;
  bench::run_measured({invoke, "read_fft_csv", args_of(long_file)}, &reply);
  bench::print_memory(sides[0], reply.size());
  std::filesystem::remove(long_file);
}

void in_process_figures() {
  const std::string& file = spectrum_file();
  std::printf("\nread_fft_csv, %d lines, inside the benchmark, in turn:\n", kLines);
  std::vector<bench::Side> sides{
      {"read_fft_csv", [&] { return bench::timed([&] { benchmark::DoNotOptimize(readers::read_fft_csv(file)); }); }},
      {"read_fft_csv + reply",
       [&] {
         return bench::timed([&] {
           auto r = readers::read_fft_csv(file);
           benchmark::DoNotOptimize(readers::fft_csv_spectrum_json(*r));
         });
       }},
  };
  bench::run_in_turn(sides);
  std::printf("  the reply's share of the command: %.0f %%\n", 100.0 * (1 - sides[0].median() / sides[1].median()));
}

void BM_PlainRead(benchmark::State& state) { bench::plain_read_benchmark(state, spectrum_file()); }

void BM_ReadFftCsv(benchmark::State& state) {
  for (auto _ : state) {
    auto r = readers::read_fft_csv(spectrum_file());
    if (!r.ok() || r->data.size() != kLines) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r);
  }
}

void BM_ReadFftCsvWithReply(benchmark::State& state) {
  for (auto _ : state) {
    auto r = readers::read_fft_csv(spectrum_file());
    benchmark::DoNotOptimize(readers::fft_csv_spectrum_json(*r));
  }
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFftCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);
BENCHMARK(BM_ReadFftCsvWithReply)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

}  // namespace

int main(int argc, char** argv) {
  (void)spectrum_file();  // written before any timing starts
  bench::figures_then_benchmarks(argc, argv, [] {
    whole_process_figures();  // first, while this process is small (a child's peak memory counts it)
    in_process_figures();
  });
  std::filesystem::remove(spectrum_file());
  return 0;
}
