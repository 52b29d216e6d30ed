// For the reader benchmarks: a generated input file in /tmp (the benchmark removes it when done),
// a plain spectrum text to fill one, and the reference: a plain sequential read of the same bytes,
// alone and as a benchmark.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/number_format.h"
#include "fixtures/temp_dir.h"

namespace korvane::bench {

// A plain spectrum file of `lines` lines (header "Frequency;Amplitude", 1/32 Hz steps).
inline std::string spectrum_csv_text(int lines) {
  std::string text = "Frequency;Amplitude\n";
  text.reserve(static_cast<std::size_t>(lines) * 30);
  for (int i = 0; i < lines; ++i) {
    korvane::append_double(text, i * 0.03125);
    text += ';';
    korvane::append_double(text, 1.0 / (1 + i % 977));
    text += '\n';
  }
  return text;
}

inline std::string bench_file(const std::string& name, const std::string& content) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  if (!testing::write_file_bytes(path, content)) std::abort();
  return path;
}

// Reads the whole file through a 64 KiB buffer; returns the byte count.
inline std::uint64_t plain_read(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  std::vector<char> buf(64 * 1024);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t r = ::read(fd, buf.data(), buf.size());
    if (r <= 0) break;
    total += static_cast<std::uint64_t>(r);
  }
  ::close(fd);
  return total;
}

// The reference benchmark: `path` read once per iteration, the bytes of every iteration counted.
inline void plain_read_benchmark(benchmark::State& state, const std::string& path) {
  std::uint64_t bytes = 0;
  for (auto _ : state) bytes += plain_read(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

}  // namespace korvane::bench
