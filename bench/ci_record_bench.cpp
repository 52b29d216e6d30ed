// read_ci_record on an ATFX measurement with one 10,000,000-sample time waveform (float32 DAT,
// 40 MB), JSON reply included, against a plain read of the same DAT bytes; and the peak heap in
// use during one read, against the DAT size.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <new>

#include "core/file_io.h"
#include "fixtures/ci_fixtures.h"
#include "readers/ci/ci_record.h"

namespace {

// Heap in use and its peak, counted by the global allocation functions below.
std::atomic<std::size_t> g_in_use{0};
std::atomic<std::size_t> g_peak{0};

void note_alloc(void* p) {
  if (!p) return;
  const std::size_t now = g_in_use += malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

// The replacement functions pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
  if (!p) return;
  g_in_use -= malloc_usable_size(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr std::size_t kSamples = 10'000'000;

struct Files {
  std::filesystem::path dir;
  std::string atfx, dat;
  std::uint64_t dat_size = 0;
  Files() {
    dir = std::filesystem::temp_directory_path() / ("korvane-ci-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    korvane::testing::CiFixture f;
    korvane::testing::CiSubmatrix sm;
    sm.x_step = 1.0 / 51200;
    korvane::testing::CiSignal s;
    s.name = "Block(Ch1)";
    s.nvh_type = "Equidistant";
    s.unit = "g";
    s.values.resize(kSamples);
    for (std::size_t i = 0; i < kSamples; ++i)
      s.values[i] = std::sin(static_cast<double>(i) * 0.01) + 0.1 * std::sin(static_cast<double>(i) * 1.7);
    sm.signals.push_back(std::move(s));
    f.submatrices.push_back(std::move(sm));
    atfx = korvane::testing::write_ci_fixture(dir, "long", f);
    dat = (dir / "long.dat").string();
    dat_size = std::filesystem::file_size(dat);
  }
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Files& files() {
  static Files f;
  return f;
}

double g_plain_seconds = 0, g_read_seconds = 0;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PlainReadDat(benchmark::State& state) {
  const Files& f = files();
  double best = std::numeric_limits<double>::infinity();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto bytes = korvane::read_whole_file(f.dat, UINT64_MAX);
    benchmark::DoNotOptimize(bytes);
    best = std::min(best, seconds_since(t0));
  }
  g_plain_seconds = best;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.dat_size));
}

void BM_ReadCiRecord(benchmark::State& state) {
  const Files& f = files();
  double best = std::numeric_limits<double>::infinity();
  std::size_t reply_size = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto m = korvane::readers::ci::read_ci_record(f.atfx);
    if (!m.ok()) {
      state.SkipWithError(m.error().c_str());
      return;
    }
    const std::string json = korvane::readers::ci::ci_measurement_json(*m);
    reply_size = json.size();
    benchmark::DoNotOptimize(json);
    best = std::min(best, seconds_since(t0));
  }
  g_read_seconds = best;
  state.counters["replyBytes"] = static_cast<double>(reply_size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.dat_size));
}

BENCHMARK(BM_PlainReadDat)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadCiRecord)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Files& f = files();
  benchmark::RunSpecifiedBenchmarks();

  // Peak heap of one read, JSON included, above what was in use before it.
  const std::size_t base = g_in_use.load();
  g_peak = base;
  {
    auto m = korvane::readers::ci::read_ci_record(f.atfx);
    const std::string json = m.ok() ? korvane::readers::ci::ci_measurement_json(*m) : std::string();
    benchmark::DoNotOptimize(json);
  }
  const double peak = static_cast<double>(g_peak.load() - base);
  const double dat = static_cast<double>(f.dat_size);
  std::printf("\nDAT file: %.1f MB (%zu float32 samples)\n", dat / 1e6, kSamples);
  if (g_plain_seconds > 0 && g_read_seconds > 0) {
    std::printf("best time: read_ci_record + JSON %.1f ms, plain DAT read %.1f ms: ratio %.2f (target within 3)\n",
                g_read_seconds * 1e3, g_plain_seconds * 1e3, g_read_seconds / g_plain_seconds);
  }
  std::printf("peak heap of one read: %.1f MB = %.2f x DAT size (target under 4)\n", peak / 1e6, peak / dat);
  benchmark::Shutdown();
  return 0;
}
