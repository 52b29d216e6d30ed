// Frequency analysis of spectra of 10,000, 100,000 and 1,000,000 lines: a noise floor (about a
// third of the lines are local maxima) under a harmonic series with side lines. Measures the
// analysis alone, the whole command (argument decoding, analysis, reply), and as the reference
// of the same run a sort of as many doubles. Prints the growth from size to size and each time
// against the reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "analysis/frequency_analysis.h"
#include "core/json_writer.h"
#include "fixtures/invoke.h"

namespace {

using korvane::analysis::analyze_frequency_spectrum;

struct Spectrum {
  std::vector<double> f, a;
};

Spectrum make_spectrum(size_t n) {
  Spectrum s;
  s.f.resize(n);
  s.a.resize(n);
  const double df = 0.05;
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (size_t i = 0; i < n; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    s.f[i] = static_cast<double>(i) * df;
    s.a[i] = 0.01 * static_cast<double>(state >> 11) / 9007199254740992.0;
  }
  // 1X at 24.7 Hz with 40 orders falling off as 1/k, each with two side lines.
  for (int k = 1; k <= 40; ++k) {
    const size_t line = static_cast<size_t>(std::lround(24.7 * k / df));
    if (line + 1 >= n) break;
    s.a[line] = 1.0 / k;
    s.a[line - 1] = s.a[line + 1] = 0.3 / k;
  }
  return s;
}

const Spectrum& spectrum(size_t n) {
  static std::map<size_t, Spectrum> cache;
  auto it = cache.find(n);
  if (it == cache.end()) it = cache.emplace(n, make_spectrum(n)).first;
  return it->second;
}

void BM_Analysis(benchmark::State& state) {
  const Spectrum& s = spectrum(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto r = analyze_frequency_spectrum(s.f, s.a, 25.0, "entered", std::nullopt);
    if (!r.ok()) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
  auto r = analyze_frequency_spectrum(s.f, s.a, 25.0, "entered", std::nullopt);
  state.counters["peaks"] = static_cast<double>(r->significant_peaks.size());
  state.counters["candidates"] = static_cast<double>(r->local_candidate_count);
}

void BM_Command(benchmark::State& state) {
  const Spectrum& s = spectrum(static_cast<size_t>(state.range(0)));
  korvane::JsonWriter w;
  w.begin_object();
  w.key("frequencyHz").number_array(s.f);
  w.key("amplitude").number_array(s.a);
  w.field("referenceFrequencyHz", 25.0);
  w.field("rotationStatus", "entered");
  w.end_object();
  const std::string args = w.take();
  korvane::testing::Invoker invoker;
  for (auto _ : state) {
    auto reply = invoker.invoke("analyze_frequency_spectrum", args);
    if (!reply.ok) state.SkipWithError(reply.text.c_str());
    benchmark::DoNotOptimize(reply);
  }
}

void BM_SortReference(benchmark::State& state) {
  const Spectrum& s = spectrum(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<double> v = s.a;
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
}

BENCHMARK(BM_Analysis)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Command)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortReference)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Keeps the real time per iteration of every run for the summary.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        times[r.benchmark_name()] = r.GetAdjustedRealTime();  // in the run's unit (ms)
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  const char* sizes[] = {"10000", "100000", "1000000"};
  std::printf("\n%-10s %8s %12s %12s %12s %14s %12s\n", "lines", "sort ms", "analysis ms", "growth", "vs sort",
              "command ms", "growth");
  double prev_analysis = 0, prev_command = 0;
  for (const char* n : sizes) {
    const double sort = recorder.times["BM_SortReference/" + std::string(n)];
    const double analysis = recorder.times["BM_Analysis/" + std::string(n)];
    const double command = recorder.times["BM_Command/" + std::string(n)];
    std::printf("%-10s %8.3f %12.3f %12s %12.2f %14.3f %12s\n", n, sort, analysis,
                prev_analysis > 0 ? (std::to_string(analysis / prev_analysis).substr(0, 5) + "x").c_str() : "-",
                sort > 0 ? analysis / sort : 0.0, command,
                prev_command > 0 ? (std::to_string(command / prev_command).substr(0, 5) + "x").c_str() : "-");
    prev_analysis = analysis;
    prev_command = command;
  }
  benchmark::Shutdown();
  return 0;
}
