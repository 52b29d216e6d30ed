// For the recorder benchmarks: a large AVV-711 recording generated once into a benchmark's own
// folder in /tmp (a file of the full size found there is used as it is, which
// KORVANE_BENCH_KEEP=1 allows across runs), the deterministic noise of the generated signals, the
// removal of the folder at the end, and long runs timed against their reference in turn.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/wav_writer.h"

namespace korvane::bench {

// A 64-bit linear congruential generator: uniform values in [0, 1).
class BenchNoise {
 public:
  explicit BenchNoise(std::uint64_t seed = 0x9E3779B97F4A7C15ull) : state_(seed) {}
  double uniform() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state_ >> 11) / 9007199254740992.0;
  }

 private:
  std::uint64_t state_;
};

// The recording `dir / name`: `seconds` of `data_channels` channels (and the tachometer as the
// last channel when `tacho`) at `rate` Hz, pass band 2 Hz to 10 kHz; `fill(first, count, out)`
// writes interleaved frames. Exits the benchmark when the file cannot be written.
inline std::string bench_recording(const std::filesystem::path& dir, const std::string& name, double seconds,
                                   std::uint32_t rate, std::uint16_t data_channels, bool tacho,
                                   const std::function<void(std::uint64_t, std::size_t, float*)>& fill) {
  std::filesystem::create_directories(dir);
  const std::string path = (dir / name).string();
  const auto frames = static_cast<std::uint64_t>(seconds * rate);
  const std::uint64_t channels = data_channels + (tacho ? 1u : 0u);
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) > frames * 4 * channels) return path;
  testing::KohChunk koh;
  koh.exact_rate_hz = static_cast<float>(rate);
  koh.high_pass_hz = 2;
  koh.low_pass_hz = 10000;
  if (!testing::write_streamed_recording(path, data_channels, tacho, rate, koh, frames, fill)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

// Removes the benchmark's folder unless KORVANE_BENCH_KEEP is set.
inline void remove_bench_folder(const std::filesystem::path& dir) {
  if (!std::getenv("KORVANE_BENCH_KEEP")) std::filesystem::remove_all(dir);
}

// Seconds of `f()`, measured on the steady clock.
inline double seconds_of(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The numbers of a list such as "250,500,1000".
inline std::vector<std::size_t> size_list(const char* text) {
  std::vector<std::size_t> out;
  for (const char* p = text; *p;) {
    char* end = nullptr;
    out.push_back(std::strtoull(p, &end, 10));
    if (end == p) break;
    p = *end == ',' ? end + 1 : end;
  }
  return out;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A long path and its reference, run in turn: a first, cold round, then `runs` rounds. Each side
// returns its own seconds (a reference may time only its computation). Prints the cold round
// apart, each side's median and the median of the rounds' ratios (path / reference, each ratio
// taken within one round, so that a change of the machine's load strikes both sides alike).
inline double print_in_turn(const char* title, const char* path_name, const std::function<double()>& path,
                            const char* reference_name, const std::function<double()>& reference, int runs = 3) {
  std::vector<double> p, r, ratios;
  const double cold_reference = reference();
  const double cold_path = path();
  for (int i = 0; i < runs; ++i) {
    r.push_back(reference());
    p.push_back(path());
    ratios.push_back(p.back() / r.back());
  }
  std::printf("\n%s (cold round apart, then the median of %d rounds in turn):\n", title, runs);
  std::printf("  %-44s cold %8.3f s   median %8.3f s\n", path_name, cold_path, median(p));
  std::printf("  %-44s cold %8.3f s   median %8.3f s\n", reference_name, cold_reference, median(r));
  std::printf("  ratio: %.3f (cold round %.3f)\n", median(ratios), cold_path / cold_reference);
  std::fflush(stdout);
  return median(ratios);
}

}  // namespace korvane::bench
