// Frequency analysis of spectra of 100,000 and 1,000,000 lines: a noise floor (about a third of
// the lines are local maxima) under a harmonic series with side lines. The whole command
// (argument decoding, analysis, reply) against the analysis alone, and the argument decoding by
// itself, all sides run in turn: the command's growth from 100,000 to 1,000,000 lines (target
// at most 12) beside the analysis' own. Then Google Benchmark runs of the same at 10,000 to
// 1,000,000 lines, and a sort of as many doubles, for profiling.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "analysis/frequency_analysis.h"
#include "bench_paired.h"
#include "bench_process.h"
#include "commands/wire/analysis_wire.h"
#include "core/json_args.h"
#include "core/json_writer.h"
#include "fixtures/invoke.h"

namespace {

using korvane::analysis::analyze_frequency_spectrum;

struct Spectrum {
  std::vector<double> f, a;
  std::string args;  // the command's argument text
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
  korvane::JsonWriter w;
  w.begin_object();
  w.key("frequencyHz").number_array(s.f);
  w.key("amplitude").number_array(s.a);
  w.field("referenceFrequencyHz", 25.0);
  w.field("rotationStatus", "entered");
  w.end_object();
  s.args = w.take();
  return s;
}

const Spectrum& spectrum(size_t n) {
  static std::map<size_t, Spectrum> cache;
  auto it = cache.find(n);
  if (it == cache.end()) it = cache.emplace(n, make_spectrum(n)).first;
  return it->second;
}

void analysis(const Spectrum& s) {
  auto r = analyze_frequency_spectrum(s.f, s.a, 25.0, "entered", std::nullopt);
  if (!r.ok()) std::abort();
  benchmark::DoNotOptimize(r);
}

// The command's argument decoding as the dispatcher does it: parse, then the keys in order.
void decoding(const Spectrum& s) {
  korvane::Args args("analyze_frequency_spectrum", s.args);
  auto f = args.number_array("frequencyHz");
  auto a = args.number_array("amplitude");
  auto reference = args.optional_number("referenceFrequencyHz");
  auto status = args.text("rotationStatus");
  if (!f.ok() || !a.ok() || !reference.ok() || !status.ok()) std::abort();
  benchmark::DoNotOptimize(f);
  benchmark::DoNotOptimize(a);
}

korvane::testing::Invoker& invoker() {
  static korvane::testing::Invoker i;
  return i;
}

void command(const Spectrum& s) {
  auto reply = invoker().invoke("analyze_frequency_spectrum", s.args);
  if (!reply.ok) std::abort();
  benchmark::DoNotOptimize(reply);
}

void figures() {
  using korvane::bench::Side;
  using korvane::bench::timed;
  const Spectrum& small = spectrum(100'000);
  const Spectrum& large = spectrum(1'000'000);
  std::printf("\nanalyze_frequency_spectrum, in turn (arguments %.1f MB and %.1f MB):\n",
              static_cast<double>(small.args.size()) / 1e6, static_cast<double>(large.args.size()) / 1e6);
  std::vector<Side> sides{
      {"analysis alone, 100,000 lines", [&] { return timed([&] { analysis(small); }); }},
      {"argument decoding, 100,000 lines", [&] { return timed([&] { decoding(small); }); }},
      {"command, 100,000 lines", [&] { return timed([&] { command(small); }); }},
      {"analysis alone, 1,000,000 lines", [&] { return timed([&] { analysis(large); }); }},
      {"argument decoding, 1,000,000 lines", [&] { return timed([&] { decoding(large); }); }},
      {"command, 1,000,000 lines", [&] { return timed([&] { command(large); }); }},
  };
  korvane::bench::run_in_turn(sides);
  korvane::bench::print_ratio("analysis alone, 1,000,000 / 100,000 lines", sides[3], sides[0]);
  korvane::bench::print_ratio("argument decoding, 1,000,000 / 100,000 lines", sides[4], sides[1]);
  korvane::bench::print_ratio("command, 1,000,000 / 100,000 lines", sides[5], sides[2], 12.0);
  korvane::bench::print_ratio("command / analysis alone, 1,000,000 lines", sides[5], sides[3]);
}

void BM_Analysis(benchmark::State& state) {
  const Spectrum& s = spectrum(static_cast<size_t>(state.range(0)));
  for (auto _ : state) analysis(s);
  auto r = analyze_frequency_spectrum(s.f, s.a, 25.0, "entered", std::nullopt);
  state.counters["peaks"] = static_cast<double>(r->significant_peaks.size());
  state.counters["candidates"] = static_cast<double>(r->local_candidate_count);
}

void BM_Decoding(benchmark::State& state) {
  const Spectrum& s = spectrum(static_cast<size_t>(state.range(0)));
  for (auto _ : state) decoding(s);
}

void BM_Command(benchmark::State& state) {
  const Spectrum& s = spectrum(static_cast<size_t>(state.range(0)));
  for (auto _ : state) command(s);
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
BENCHMARK(BM_Decoding)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Command)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortReference)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  korvane::bench::figures_then_benchmarks(argc, argv, figures);
  return 0;
}
