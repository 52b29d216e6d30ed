// For the reader benchmarks: a generated input file in /tmp (the benchmark removes it when done),
// a plain spectrum text to fill one and an ATFX measurement of the same spectrum, and the
// references: a plain sequential read of the same bytes, alone and as a benchmark, and
// numpy.loadtxt and pandas.read_csv of the same text in python3 processes.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_paired.h"
#include "bench_process.h"
#include "core/number_format.h"
#include "fixtures/ci_fixtures.h"
#include "fixtures/temp_dir.h"

namespace korvane::bench {

// The amplitude of line i of the benchmarks' spectra.
inline double spectrum_amplitude(int i) { return 1.0 / (1 + i % 977); }

// A plain spectrum file of `lines` lines (header "Frequency;Amplitude", 1/32 Hz steps).
inline std::string spectrum_csv_text(int lines) {
  std::string text = "Frequency;Amplitude\n";
  text.reserve(static_cast<std::size_t>(lines) * 30);
  for (int i = 0; i < lines; ++i) {
    korvane::append_double(text, i * 0.03125);
    text += ';';
    korvane::append_double(text, spectrum_amplitude(i));
    text += '\n';
  }
  return text;
}

// An ATFX measurement in `dir` (created) with one autopower spectrum of `lines` lines, 1/32 Hz
// steps, the amplitudes of spectrum_csv_text; returns the ATFX path.
inline std::string aps_atfx_file(const std::filesystem::path& dir, int lines) {
  std::filesystem::create_directories(dir);
  testing::CiSubmatrix sm{.x_step = 0.03125, .x_unit = "Hz", .signals = {}};
  testing::CiSignal s{"APS(Ch1)",
                      "Autopower Spectrum",
                      "g^2",
                      "Acceleration^2",
                      {{"amplitude scaling", "RMS"}, {"window type", "Hanning"}, {"spectrum format", "Power"}},
                      {}};
  s.values.resize(static_cast<std::size_t>(lines));
  for (int i = 0; i < lines; ++i) s.values[static_cast<std::size_t>(i)] = spectrum_amplitude(i);
  sm.signals = {s};
  testing::CiFixture f;
  f.submatrices = {sm};
  return testing::write_ci_fixture(dir, "aps", f);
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

// A python3 process that runs `script` with `args` (the script times its own reading and prints
// the seconds first) as a side of a comparison; every run's own time goes to `inner`.
inline Side python_reader_side(std::string name, std::string script, const std::vector<std::string>& args,
                               std::vector<double>& inner) {
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  std::vector<std::string> argv{"/usr/bin/env", python, "-c", std::move(script)};
  argv.insert(argv.end(), args.begin(), args.end());
  return {std::move(name), [argv, &inner] {
            std::string out;
            const ProcessFigures f = run_measured(argv, &out);
            inner.push_back(std::atof(out.c_str()));
            return Sample{f.seconds, f.peak_rss_kib, f.cpu_seconds};
          }};
}

// numpy.loadtxt of the text file `path` (`skiprows` header lines, fields split at `delimiter`); the
// rest of the process is python3 starting and importing numpy.
inline Side numpy_loadtxt_side(const std::string& path, char delimiter, int skiprows, std::vector<double>& inner) {
  return python_reader_side("numpy.loadtxt (python3 process)",
                            "import sys, time, numpy\n"
                            "t = time.perf_counter()\n"
                            "a = numpy.loadtxt(sys.argv[1], delimiter=sys.argv[2], skiprows=int(sys.argv[3]))\n"
                            "print(time.perf_counter() - t, a.shape[0])\n",
                            {path, std::string(1, delimiter), std::to_string(skiprows)}, inner);
}

// pandas.read_csv of the same (its C engine, the first line as the header).
inline Side pandas_read_csv_side(const std::string& path, char delimiter, std::vector<double>& inner) {
  return python_reader_side("pandas.read_csv, C engine (python3 process)",
                            "import sys, time, pandas\n"
                            "t = time.perf_counter()\n"
                            "a = pandas.read_csv(sys.argv[1], sep=sys.argv[2], engine='c')\n"
                            "print(time.perf_counter() - t, a.shape[0])\n",
                            {path, std::string(1, delimiter)}, inner);
}

// The median of the values after the first, cold one.
inline double warm_median(std::vector<double> values) {
  if (values.size() > 1) values.erase(values.begin());
  return median_of(values);
}

// The targets of a reply against numpy.loadtxt: the time ratio, and the peak memory as a multiple of
// the reply's size or as the reply's size plus so many MB (when above 0).
struct LoadtxtTargets {
  double ratio = 0.7;
  double memory_ratio = 2.0;
  double memory_over_reply_mb = 0.0;
  bool pandas = false;  // pandas.read_csv of the same file as a third side
};

// The whole korvane-invoke process of `command` with `args` and numpy.loadtxt of `text_file` (the
// same values as text), in turn: the time ratio and the process's peak memory against its reply's
// size, with their targets.
inline void reply_against_loadtxt(const std::string& command, const std::string& args, const std::string& text_file,
                                  char delimiter, int skiprows, const LoadtxtTargets& targets = {}) {
  const std::string invoke = build_program("korvane-invoke");
  std::vector<double> loadtxt, read_csv;
  std::vector<Side> sides{
      {"korvane-invoke " + command,
       [&] {
         return process({invoke, command, args});
       }},
      numpy_loadtxt_side(text_file, delimiter, skiprows, loadtxt),
  };
  const std::string base = base_invoke();
  if (!base.empty())
    sides.push_back({"korvane-invoke " + command + " (KORVANE_BENCH_BASE)", [&] {
                       return process({base, command, args});
                     }});
  if (targets.pandas) sides.push_back(pandas_read_csv_side(text_file, delimiter, read_csv));
  run_in_turn(sides);
  print_ratio("korvane-invoke / numpy.loadtxt process", sides[0], sides[1], targets.ratio);
  print_ratio("the same in CPU time", sides[0], sides[1], 0, true);
  std::printf("  numpy.loadtxt alone (inside python3): median %.2f ms; korvane-invoke / that: %.3f\n",
              warm_median(loadtxt) * 1e3, sides[0].median() / warm_median(loadtxt));
  if (!base.empty()) {
    print_ratio("korvane-invoke / KORVANE_BENCH_BASE", sides[0], sides[2]);
    print_ratio("the same in CPU time", sides[0], sides[2], 0, true);
  }
  if (targets.pandas) {
    print_ratio("korvane-invoke / pandas.read_csv process", sides[0], sides.back());
    std::printf("  pandas.read_csv alone (inside python3): median %.2f ms\n", warm_median(read_csv) * 1e3);
  }
  std::string reply;
  run_measured({invoke, command, args}, &reply);
  print_memory(sides[0], reply.size(), targets.memory_ratio, targets.memory_over_reply_mb);
}

}  // namespace korvane::bench
