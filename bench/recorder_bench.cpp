// Recorder benchmarks on a generated 30-minute AVV-711 recording (4 interleaved channels: 3 data
// channels and the tachometer, the most an AVV-711 recording with a tachometer holds; 25,600 Hz,
// about 0.74 GB) in /tmp, removed at the end (KORVANE_BENCH_KEEP=1 keeps it):
//   - the tachometer RPM against a plain sequential read of the same file, run in turn;
//   - the A/V/D block statistics with 1-second blocks, a whole korvane-invoke process against the
//     numpy reference (bench/avd_statistics_reference.py, its computation alone) on the same file,
//     run in turn, and the peak memory of a whole korvane-invoke process for the 30-minute and a
//     5-minute recording.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include "bench_files.h"
#include "bench_process.h"
#include "bench_recording.h"
#include "core/parallel_for.h"
#include "recorder/tacho_processing.h"

namespace {

namespace fs = std::filesystem;
using namespace korvane;

constexpr std::uint32_t kRate = 25600;
constexpr int kData = 3;                   // data channels
constexpr std::size_t kTotal = kData + 1;  // with the tachometer
const fs::path kDir = "/tmp/korvane-recorder-bench";

// A deterministic recording: each channel a few harmonics of the shaft speed plus noise, the
// tachometer one pulse per revolution of a shaft wandering around 1,500 rpm.
std::string generate(const std::string& name, double seconds) {
  double next_pulse = 3.3;
  bench::BenchNoise noise;
  auto fill = [&](std::uint64_t first, std::size_t n, float* out) {
    for (std::size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(first + i) / kRate;
      const double rev = 25.0 * t + 0.4 * std::sin(2.0 * std::numbers::pi * t / 60.0);
      for (int c = 0; c < kData; ++c) {
        const double r = noise.uniform() - 0.5;
        out[kTotal * i + static_cast<std::size_t>(c)] =
            static_cast<float>(std::sin(2.0 * std::numbers::pi * rev * (c + 1)) +
                               0.3 * std::sin(2.0 * std::numbers::pi * 3.0 * rev) + 0.2 * r);
      }
      const double frame = static_cast<double>(first + i);
      float tacho = 0.0f;
      if (next_pulse < frame + 1.0) {
        tacho = static_cast<float>(0.8 + (next_pulse - frame) / 10.0);
        const double speed = 25.0 + 0.4 * 2.0 * std::numbers::pi / 60.0 * std::cos(2.0 * std::numbers::pi * t / 60.0);
        next_pulse += kRate / speed;
      }
      out[kTotal * i + kData] = tacho;
    }
  };
  return bench::bench_recording(kDir, name, seconds, kRate, kData, true, fill);
}

const std::string& recording30() {
  static const std::string p = generate("rec30.wav", 1800.0);
  return p;
}

void BM_PlainRead(benchmark::State& state) { bench::plain_read_benchmark(state, recording30()); }

// The tachometer RPM with its JSON reply.
double tacho_rpm(const std::string& path) {
  return bench::seconds_of([&] {
    auto r = recorder::read_tacho_rpm(path, 1, true);
    if (!r.ok()) {
      std::fprintf(stderr, "RPM failed: %s\n", r.error().c_str());
      std::exit(1);
    }
    std::string json = recorder::rpm_result_json(*r);
    benchmark::DoNotOptimize(json.data());
  });
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void whole_process_figures() {
  const std::string rec30 = recording30();
  const std::string rec5 = generate("rec5.wav", 300.0);
  auto args = [](const std::string& p) {
    std::string a =
        "{\"jobId\":\"bench\",\"filePath\":\"" + p +
        "\",\"blockFrames\":25600,\"stepFrames\":25600,\"integrationFloor\":0,\"progress\":\"__CHANNEL__:1\"}";
    return a;
  };
  const std::string invoke = bench::build_program("korvane-invoke");
  const auto [rss30, t30, cpu30] = bench::run_measured({invoke, "recorder_read_avd_statistics", args(rec30)});
  const auto [rss5, t5, cpu5] = bench::run_measured({invoke, "recorder_read_avd_statistics", args(rec5)});
  std::printf("\nA/V/D statistics, 1-s blocks, whole korvane-invoke process (%zu threads at most):\n",
              parallel_slots());
  std::printf("  30 min: %.2f s, CPU %.2f s, peak RSS %.1f MB\n", t30, cpu30, static_cast<double>(rss30) / 1024.0);
  std::printf("   5 min: %.2f s, CPU %.2f s, peak RSS %.1f MB\n", t5, cpu5, static_cast<double>(rss5) / 1024.0);
  std::fflush(stdout);  // before the next children are forked

  bench::print_in_turn(
      "Tachometer RPM, 30 min", "read_tacho_rpm with its reply", [&] { return tacho_rpm(rec30); },
      "plain sequential read", [&] { return bench::seconds_of([&] { bench::plain_read(rec30); }); }, 5);

  std::string py_out;
  auto numpy = [&] {
    const std::string py = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const auto figures = bench::run_measured(
        {"/usr/bin/env", "-u", "OPENBLAS_CORETYPE", "-u", "OPENBLAS_L2_SIZE", py,
         (fs::path(__FILE__).parent_path() / "avd_statistics_reference.py").string(), rec30, "25600", "25600", "0"},
        &py_out);
    const auto k = py_out.find("\"seconds\": ");
    return k == std::string::npos ? figures.seconds : std::atof(py_out.c_str() + k + 11);
  };
  bench::print_in_turn(
      "A/V/D statistics, 30 min x 3 channels, 1-s blocks", "korvane-invoke (whole process)",
      [&] {
        return bench::run_measured({invoke, "recorder_read_avd_statistics", args(rec30)}).seconds;
      },
      "numpy reference (computation)", numpy, 3);
  std::printf("  numpy first row: %s\n", py_out.substr(0, 600).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const bool filtered = bench::benchmark_filtered(argc, argv);  // a filtered run skips the whole-process figures
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (!filtered) whole_process_figures();
  benchmark::Shutdown();
  bench::remove_bench_folder(kDir);
  return 0;
}
