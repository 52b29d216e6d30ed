// read_txv_fft in a folder of 5,000 unrelated TXV files (other serial numbers) plus one 3-file
// measurement, against a plain read of the 512-byte heads of the same files (folder listing,
// open, read, close), the two run in turn: the time per candidate file and the ratio (target at
// most 1.5). Then Google Benchmark runs of the same, and of one file's parse, for profiling.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <string>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_paired.h"
#include "bench_process.h"
#include "fixtures/temp_dir.h"
#include "fixtures/txv_writer.h"
#include "readers/txv/txv_fft.h"
#include "readers/txv/txv_parse.h"

namespace {

using namespace korvane::testing;

constexpr int kUnrelated = 5000;
constexpr int kFiles = kUnrelated + 3;

struct Folder {
  TempDir dir;
  std::string chosen;
  Folder() {
    for (int i = 0; i < kUnrelated; ++i) {
      TxvFileSpec s = txv_spectrum_spec();
      s.serialNumber = 100000 + static_cast<std::uint32_t>(i);
      write_txv_file(dir.path() / ("other-" + std::to_string(i) + ".fft"), s);
    }
    const auto paths = write_txv_set(dir.path(), 4711, pack_txv_time({}),
                                     {{"Pump_A.fft", txv_channels_spec({1, 2})},
                                      {"Pump_B.fft", txv_channels_spec({3})},
                                      {"Pump_C.fft", txv_channels_spec({4}, true)}});
    chosen = paths[0];
  }
};

Folder& folder() {
  static Folder f;
  return f;
}

// The reader writes one line per file read to standard error; keep it off the benchmark output.
struct QuietStderr {
  int saved = ::dup(2);
  QuietStderr() {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(null);
  }
  void restore() {
    if (saved < 0) return;
    ::dup2(saved, 2);
    ::close(saved);
    saved = -1;
  }
  ~QuietStderr() { restore(); }
};

benchmark::Counter per_file() {
  return benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void read_txv(const Folder& f) {
  auto m = korvane::readers::txv::read_txv_fft(f.chosen);
  if (!m.ok() || m->channels.size() != 4) std::abort();
  benchmark::DoNotOptimize(m);
}

void read_heads(const Folder& f) {
  const std::string dir = f.dir.path().string();
  char head[512];
  DIR* d = ::opendir(dir.c_str());
  std::size_t total = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".fft") != 0) continue;
    const int fd = ::open((dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t r = ::read(fd, head, sizeof head);
    total += r > 0 ? static_cast<std::size_t>(r) : 0;
    ::close(fd);
  }
  ::closedir(d);
  benchmark::DoNotOptimize(total);
}

void figures() {
  Folder& f = folder();
  std::printf("\nread_txv_fft in a folder of %d files, in turn:\n", kFiles);
  QuietStderr quiet;
  std::vector<korvane::bench::Side> sides{
      {"plain 512-byte head reads", [&] { return korvane::bench::timed([&] { read_heads(f); }); }},
      {"read_txv_fft with the companion scan", [&] { return korvane::bench::timed([&] { read_txv(f); }); }},
  };
  korvane::bench::run_in_turn(sides, std::max(9, korvane::bench::bench_rounds()));
  quiet.restore();
  for (const auto& s : sides)
    std::printf("  %-44s cold %7.2f us, median %7.2f us a file\n", s.name.c_str(), s.cold.seconds * 1e6 / kFiles,
                s.median() * 1e6 / kFiles);
  korvane::bench::print_ratio("read_txv_fft / head reads", sides[1], sides[0], 1.5);
}

void BM_ReadTxvFft(benchmark::State& state) {
  Folder& f = folder();
  QuietStderr quiet;
  for (auto _ : state) read_txv(f);
  state.counters["per_file"] = per_file();
}

void BM_ReadHeads(benchmark::State& state) {
  Folder& f = folder();
  for (auto _ : state) read_heads(f);
  state.counters["per_file"] = per_file();
}

void BM_ParseOneFile(benchmark::State& state) {
  Folder& f = folder();
  QuietStderr quiet;
  for (auto _ : state) {
    auto m = korvane::readers::txv::parse_txv_file(f.chosen);
    benchmark::DoNotOptimize(m);
  }
}

BENCHMARK(BM_ReadHeads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTxvFft)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOneFile)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  (void)folder();  // written before any timing starts
  korvane::bench::figures_then_benchmarks(argc, argv, figures);
  return 0;
}
