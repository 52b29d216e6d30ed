// read_ci_record:
//   - on an ATFX measurement with one autopower spectrum of 1,000,000 lines, as a whole
//     korvane-invoke process against numpy.loadtxt of a plain CSV of the same points in a python3
//     process, run in turn (target at most 0.7), and its peak memory against the reply's size
//     (target at most 2);
//   - on an ATFX measurement with one 10,000,000-sample time waveform (float32 DAT, 40 MB),
//     inside the benchmark: read and JSON reply against a plain read of the same DAT bytes, in
//     turn (target within 3), and the peak heap in use during one read, against the DAT size.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

#include "bench_files.h"
#include "bench_paired.h"
#include "core/file_read.h"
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

constexpr int kSpectrumLines = 1'000'000;

void spectrum_figures() {
  const auto dir = std::filesystem::temp_directory_path() / ("korvane-ci-bench-aps-" + std::to_string(::getpid()));
  const std::string atfx = korvane::bench::aps_atfx_file(dir, kSpectrumLines);
  const std::string csv =
      korvane::bench::bench_file("korvane-bench-ci-aps.csv", korvane::bench::spectrum_csv_text(kSpectrumLines));
  std::printf(
      "\nread_ci_record, autopower spectrum of %d lines (numpy.loadtxt of the CSV of the same points), "
      "whole processes in turn:\n",
      kSpectrumLines);
  korvane::bench::reply_against_loadtxt("read_ci_record", "{\"filePath\":\"" + atfx + "\"}", csv, ';', 1);
  std::filesystem::remove_all(dir);
  std::filesystem::remove(csv);
}

void waveform_figures() {
  const Files& f = files();
  std::printf("\nread_ci_record, time waveform of %zu samples (DAT %.1f MB), inside the benchmark, in turn:\n",
              kSamples, static_cast<double>(f.dat_size) / 1e6);
  std::size_t reply_size = 0;
  std::vector<korvane::bench::Side> sides{
      {"plain DAT read",
       [&] {
         return korvane::bench::timed([&] { benchmark::DoNotOptimize(korvane::read_whole_file(f.dat, UINT64_MAX)); });
       }},
      {"read_ci_record + reply",
       [&] {
         return korvane::bench::timed([&] {
           auto m = korvane::readers::ci::read_ci_record(f.atfx);
           if (!m.ok()) std::abort();
           const std::string json = korvane::readers::ci::ci_measurement_json(*m);
           reply_size = json.size();
         });
       }},
  };
  korvane::bench::run_in_turn(sides);
  korvane::bench::print_ratio("read_ci_record + reply / plain DAT read", sides[1], sides[0], 3.0);
  std::printf("  reply %.1f kB\n", static_cast<double>(reply_size) / 1e3);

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
  std::printf("  peak heap of one read: %.1f MB = %.2f x DAT size (target under 4)\n", peak / 1e6, peak / dat);
}

}  // namespace

int main() {
  spectrum_figures();  // first, while this process is small (a child's peak memory counts it)
  waveform_figures();
  return 0;
}
