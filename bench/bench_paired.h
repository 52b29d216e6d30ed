// For the benchmarks' figures: the sides of a comparison (the subject and its reference, or one
// path at two sizes) timed in turn, A B A B …, so that a change in the machine's load touches
// every side alike. Each side runs once cold first (page cache, first-touch page faults, lazy
// binding), reported apart; the figure is the median of the warm runs after it. Whole processes
// also give their CPU time (user + system) and so the cores they kept busy on average, and every
// report names the machine's load average before and after, since the wall times depend on it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_process.h"

namespace korvane::bench {

struct Sample {
  double seconds = 0;
  long peak_rss_kib = 0;   // of a whole process; 0 for a run inside the benchmark
  double cpu_seconds = 0;  // of a whole process; 0 for a run inside the benchmark
};

inline double median_of(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Side {
  Side() = default;
  Side(std::string n, std::function<Sample()> r) : name(std::move(n)), run(std::move(r)) {}

  std::string name;
  std::function<Sample()> run;
  Sample cold;
  std::vector<Sample> warm;

  double median() const {
    std::vector<double> s;
    for (const Sample& w : warm) s.push_back(w.seconds);
    return s.empty() ? cold.seconds : median_of(s);
  }
  double cpu_median() const {
    std::vector<double> s;
    for (const Sample& w : warm) s.push_back(w.cpu_seconds);
    return s.empty() ? cold.cpu_seconds : median_of(s);
  }
  long peak_rss_kib() const {
    long peak = cold.peak_rss_kib;
    for (const Sample& w : warm) peak = std::max(peak, w.peak_rss_kib);
    return peak;
  }
};

// `f` run once inside the benchmark.
template <typename F>
Sample timed(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 0};
}

// A whole program run, its output dropped; an exit status other than `status_wanted` is reported.
inline Sample process(const std::vector<std::string>& argv, int status_wanted = 0) {
  const ProcessFigures f = run_measured(argv, nullptr, status_wanted);
  return {f.seconds, f.peak_rss_kib, f.cpu_seconds};
}

// The number of warm rounds: KORVANE_BENCH_ROUNDS, at least 3 (default 5).
inline int bench_rounds() {
  const char* v = std::getenv("KORVANE_BENCH_ROUNDS");
  return v ? std::max(3, std::atoi(v)) : 5;
}

// Runs every side cold once, then `rounds` rounds of all sides in turn, and prints each side's
// cold time, median and, for whole processes, the median CPU time, the cores that kept busy (CPU
// time over wall time) and the peak memory; then the load average before and after.
inline void run_in_turn(std::vector<Side>& sides, int rounds = bench_rounds()) {
  const double load_before = load_average();
  for (Side& s : sides) s.cold = s.run();
  for (int r = 0; r < rounds; ++r)
    for (Side& s : sides) s.warm.push_back(s.run());
  for (const Side& s : sides) {
    std::printf("  %-44s cold %9.2f ms, median of %zu %9.2f ms", s.name.c_str(), s.cold.seconds * 1e3, s.warm.size(),
                s.median() * 1e3);
    if (s.cpu_median() > 0)
      std::printf(", CPU %9.2f ms, %4.2f cores", s.cpu_median() * 1e3, s.cpu_median() / s.median());
    if (s.peak_rss_kib() > 0) std::printf(", peak RSS %7.1f MB", static_cast<double>(s.peak_rss_kib()) * 1024.0 / 1e6);
    std::printf("\n");
  }
  std::printf("  load average %.2f before, %.2f after (%u cores)\n", load_before, load_average(),
              std::thread::hardware_concurrency());
}

// "what: ratio (target at most …)" of the medians of subject and reference (of their CPU times
// when `cpu`); no target when 0.
inline double print_ratio(const char* what, const Side& subject, const Side& reference, double target = 0,
                          bool cpu = false) {
  const double ratio = cpu ? subject.cpu_median() / reference.cpu_median() : subject.median() / reference.median();
  if (target > 0) {
    std::printf("  %s: %.3f (target at most %.2f)%s\n", what, ratio, target, ratio <= target ? "" : "  MISSED");
  } else {
    std::printf("  %s: %.3f\n", what, ratio);
  }
  return ratio;
}

// A whole process's peak memory against the size of its reply: at most `target` times the reply,
// or, when `over_reply_mb` is above 0, at most the reply plus that many MB.
inline double print_memory(const Side& process_side, std::size_t reply_bytes, double target = 2.0,
                           double over_reply_mb = 0.0) {
  const double reply_mb = static_cast<double>(reply_bytes) / 1e6;
  const double peak_mb = static_cast<double>(process_side.peak_rss_kib()) * 1024.0 / 1e6;
  const double ratio = peak_mb / reply_mb;
  if (over_reply_mb > 0) {
    const bool met = peak_mb <= reply_mb + over_reply_mb;
    std::printf("  reply %.1f MB, peak RSS %.1f MB: the reply + %.1f MB (target at most + %.0f MB)%s\n", reply_mb,
                peak_mb, peak_mb - reply_mb, over_reply_mb, met ? "" : "  MISSED");
  } else {
    std::printf("  reply %.1f MB, peak RSS %.1f MB: %.2f x the reply (target at most %.0f)%s\n", reply_mb, peak_mb,
                ratio, target, ratio <= target ? "" : "  MISSED");
  }
  return ratio;
}

inline Side* find_side(std::vector<Side>& sides, const std::string& name) {
  for (Side& s : sides)
    if (s.name == name) return &s;
  return nullptr;
}

// The main of a benchmark with figures: `figures` first (skipped when the run is filtered by
// --benchmark_filter), then the Google Benchmark runs.
inline void figures_then_benchmarks(int argc, char** argv, const std::function<void()>& figures) {
  const bool filtered = benchmark_filtered(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (!filtered) figures();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

}  // namespace korvane::bench
