// For the recorder benchmarks: a large AVV-711 recording generated once into a benchmark's own
// folder in /tmp (a file of the full size found there is used as it is, which
// KORVANE_BENCH_KEEP=1 allows across runs), the deterministic noise of the generated signals, and
// the removal of the folder at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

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

}  // namespace korvane::bench
