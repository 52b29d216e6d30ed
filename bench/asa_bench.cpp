// ASA benchmarks on generated 10-minute and 2-minute AVV-711 recordings (4 data channels,
// 25,600 Hz, about 246 MB and 49 MB) in /tmp, removed at the end (KORVANE_BENCH_KEEP=1 keeps them):
//   - the full ASA run behind `recorder_read_asa_presentation` (4096-frame blocks, 50 % overlap,
//     acceleration to velocity) on the 10-minute recording against the FFTW transforms alone that
//     its two passes make, on one thread, run in turn with it;
//   - the same run on the 2-minute recording against scipy's stft spectra of the same channels
//     (bench/asa_stft_reference.py, needs python3-scipy: scripts/setup.sh --bench), in turn;
//   - the same run twice right after each scipy run, and once after an idle wait as long as the
//     scipy process, with the threads' run-queue wait: where the first run after a pause goes;
//   - the wall time of one run up to each stage, and to its reply written;
//   - a plain sequential read of the 10-minute file;
//   - Stage 5 (spectral grouping) on channels of 200, 500 and 1,000 random peaks;
//   - the peak memory of a whole korvane-invoke process for both recordings;
//   - the whole korvane-invoke process on the 2-minute recording against a floor program of this
//     folder (asa_fftw_floor: the file mapped, each block's mean removed, the periodic Hann
//     window, one FFTW r2c transform on one thread, |X|²), whole processes in turn: the CPU time
//     (user + system) ratio (target at most 1.3) and the wall time ratio (target at most 0.5 on an
//     idle machine).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_files.h"
#include "bench_paired.h"
#include "bench_process.h"
#include "bench_recording.h"
#include "commands/wire/asa_wire.h"
#include "core/parallel_for.h"
#include "recorder/asa/asa_pipeline.h"
#include "recorder/fft.h"

namespace {

namespace fs = std::filesystem;
using namespace korvane;

constexpr std::uint32_t kRate = 25600;
constexpr int kData = 4;
constexpr std::uint64_t kBlock = 4096;
constexpr std::uint64_t kStep = 2048;
const fs::path kDir = "/tmp/korvane-asa-bench";

// Each channel: harmonics of a shaft at about 25 Hz, a gear mesh at 1.2 kHz with shaft-rate
// sidebands, and noise.
std::string generate(const std::string& name, double seconds) {
  bench::BenchNoise noise;
  auto fill = [&](std::uint64_t first, std::size_t n, float* out) {
    for (std::size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(first + i) / kRate;
      const double rev = 25.0 * t + 0.05 * std::sin(2.0 * std::numbers::pi * t / 60.0);
      for (int c = 0; c < kData; ++c) {
        const double r = noise.uniform() - 0.5;
        double v = 0.0;
        for (int k = 1; k <= 6; ++k) v += std::sin(2.0 * std::numbers::pi * rev * k + c) / k;
        const double mesh = 48.0 * rev;
        v += 0.5 * std::sin(2.0 * std::numbers::pi * mesh) * (1.0 + 0.6 * std::sin(2.0 * std::numbers::pi * rev));
        out[kData * i + static_cast<std::size_t>(c)] = static_cast<float>(v + 0.2 * r);
      }
    }
  };
  return bench::bench_recording(kDir, name, seconds, kRate, kData, false, fill);
}

const std::string& recording10() {
  static const std::string p = generate("rec10.wav", 600.0);
  return p;
}

asa::AsaRequest request(const std::string& path) {
  return asa::AsaRequest{path, kBlock, kStep, "V", 2.0, 10000.0, 2.0};
}

void BM_PlainRead(benchmark::State& state) { bench::plain_read_benchmark(state, recording10()); }

// The transforms of both passes over `seconds` of recording, on this thread: 2 × blocks ×
// channels complex FFTs of N / 2 points, from one buffer into another as the passes run them
// (`apart`), or in place.
double fftw_alone(double seconds, bool apart) {
  const auto frames = static_cast<std::uint64_t>(seconds * kRate);
  const std::uint64_t blocks = (frames - kBlock) / kStep + 1;
  auto fft = recorder::ComplexFft::get(kBlock / 2, recorder::FftDirection::Forward);
  recorder::ComplexBuffer buf(kBlock / 2), out(kBlock / 2);
  return bench::seconds_of([&] {
    for (std::uint64_t i = 0; i < 2 * blocks * kData; ++i) {
      buf[0] = {1.0, 0.0};
      if (apart) {
        fft->execute(buf, out);
      } else {
        fft->execute(buf);
      }
    }
    benchmark::DoNotOptimize(buf.data());
    benchmark::DoNotOptimize(out.data());
  });
}

// The full run with its JSON reply, in this process.
double asa_run(const std::string& path) {
  return bench::seconds_of([&] {
    auto doc = asa::run_asa_presentation(request(path), asa::AsaProgressContext{});
    if (!doc.ok()) {
      std::fprintf(stderr, "ASA run failed: %s\n", doc.error().c_str());
      std::exit(1);
    }
    auto json = asa::asa_presentation_json(std::move(doc).value());
    benchmark::DoNotOptimize(json->data());
  });
}

// One run's wall time from its start to each stage's first report, and to the reply written: where
// the run waits.
void print_stage_walls(const std::string& path, const char* title) {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  std::vector<std::pair<asa::AsaStage, double>> firsts;
  asa::AsaProgressContext ctx;
  ctx.callback = [&](const asa::AsaProgressUpdate& u) -> Result<void> {
    if (firsts.empty() || firsts.back().first != u.stage)
      firsts.emplace_back(u.stage, std::chrono::duration<double>(Clock::now() - t0).count());
    return {};
  };
  auto doc = asa::run_asa_presentation(request(path), ctx);
  if (!doc.ok()) std::exit(1);
  const double done = std::chrono::duration<double>(Clock::now() - t0).count();
  auto json = asa::asa_presentation_json(std::move(doc).value());
  const double written = std::chrono::duration<double>(Clock::now() - t0).count();
  benchmark::DoNotOptimize(json->data());
  std::printf("\n%s, wall time from the start to each stage's first report (ms):\n ", title);
  for (const auto& [stage, t] : firsts)
    std::printf(" %s %.1f", std::string(asa::asa_stage_text(stage)).c_str(), t * 1e3);
  std::printf("; result %.1f, reply written %.1f\n", done * 1e3, written * 1e3);
}

// scipy's stft spectra of the recording's channels: the script's own computation time.
double scipy_stft(const std::string& path) {
  std::string out;
  const std::string py = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  bench::run_measured({"/usr/bin/env", "-u", "OPENBLAS_CORETYPE", "-u", "OPENBLAS_L2_SIZE", py,
                       (fs::path(__FILE__).parent_path() / "asa_stft_reference.py").string(), path,
                       std::to_string(kBlock), std::to_string(kStep)},
                      &out);
  const auto k = out.find("\"seconds\": ");
  if (k == std::string::npos) {
    std::fprintf(stderr, "the scipy reference failed (python3-scipy: scripts/setup.sh --bench)\n");
    std::exit(1);
  }
  return std::atof(out.c_str() + k + 11);
}

// The time this process's threads have spent runnable but waiting for a CPU, in seconds.
double run_queue_wait() {
  double ns = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream f(task.path() / "schedstat");
    double running = 0, waiting = 0;
    if (f >> running >> waiting) ns += waiting;
  }
  return ns * 1e-9;
}

// Each round: scipy's process, then the ASA run twice in a row, then an idle wait as long as that
// process took, then the ASA run once more. The first run after a pause is the one a user makes;
// the threads' run-queue wait shows whether the time went to waiting for CPUs.
void runs_after_pause(const std::string& path) {
  struct Run {
    std::vector<double> seconds, waits;
    void add(const std::string& p) {
      const double w0 = run_queue_wait();
      seconds.push_back(asa_run(p));
      waits.push_back(run_queue_wait() - w0);
    }
  };
  Run first, second, after_idle;
  std::vector<double> scipy;
  for (int r = 0; r < bench::bench_rounds(); ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    scipy.push_back(scipy_stft(path));
    const auto process = std::chrono::steady_clock::now() - t0;
    first.add(path);
    second.add(path);
    std::this_thread::sleep_for(process);
    after_idle.add(path);
  }
  using bench::median;
  std::printf("\nThe same, each ASA run placed after scipy's process or a pause (median of %zu rounds):\n",
              scipy.size());
  std::printf("  scipy.signal.stft + abs (computation)        median %8.3f s\n", median(scipy));
  auto line = [&](const char* name, const Run& run) {
    std::printf("  %-44s median %8.3f s, threads' run-queue wait %6.1f ms; ratio %.3f\n", name, median(run.seconds),
                median(run.waits) * 1e3, median(run.seconds) / median(scipy));
  };
  line("ASA run right after scipy's process", first);
  line("ASA run again, right after that one", second);
  line("ASA run after an idle wait as long as scipy's", after_idle);
  std::fflush(stdout);
}

// Stage 5 on a crowded channel: `range(0)` peaks at random frequencies up to 10 kHz, every one
// present, at 1 Hz resolution (the harmonic and sideband searches over every pair of peaks).
void BM_GroupingManyPeaks(benchmark::State& state) {
  bench::BenchNoise random(0x2545F4914F6CDD1Dull);
  auto uniform = [&] { return random.uniform(); };
  asa::AsaSignificance s;
  s.unit = "mm/s";
  s.band_high_hz = 10000.0;
  const auto n = static_cast<std::size_t>(state.range(0));
  for (std::size_t i = 0; i < n; ++i) {
    asa::AsaSignificantPeak p;
    p.rank = i + 1;
    p.frequency_hz = 1.0 + std::round(uniform() * 40000.0) / 4.0;
    p.presence_percent = 100.0;
    p.energy_percent = 100.0 / static_cast<double>(n);
    p.significance_score = 100.0 * uniform();
    s.peaks.push_back(p);
  }
  s.peak_count = n;
  std::size_t groups = 0;
  for (auto _ : state) {
    auto g = asa::group_asa_peaks(s, 1.0, asa::GroupingSettings{}, nullptr);
    groups = g->groups.size() + g->secondary_groups.size();
    benchmark::DoNotOptimize(groups);
  }
  state.counters["groups"] = static_cast<double>(groups);
}

BENCHMARK(BM_GroupingManyPeaks)->Arg(200)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

const std::string& recording2() {
  static const std::string p = generate("rec2.wav", 120.0);
  return p;
}

void whole_process_figures() {
  const std::string rec10 = recording10();
  const std::string rec2 = recording2();
  // A registered job with its progress channel, as the page asks (the messages go to stderr), or
  // the same run without them.
  auto args = [](const std::string& p, bool registered = true) {
    return "{\"filePath\":\"" + p + "\",\"blockFrames\":" + std::to_string(kBlock) +
           ",\"stepFrames\":" + std::to_string(kStep) +
           ",\"target\":\"V\",\"bandLowHz\":2,\"bandHighHz\":10000,\"integrationFloorHz\":2" +
           (registered ? ",\"jobId\":\"bench\",\"progress\":\"__CHANNEL__:1\"}" : "}");
  };
  const std::string invoke = bench::build_program("korvane-invoke");
  const auto [rss10, t10, cpu10] = bench::run_measured({invoke, "recorder_read_asa_presentation", args(rec10)});
  const auto [rss2, t2, cpu2] = bench::run_measured({invoke, "recorder_read_asa_presentation", args(rec2)});
  std::printf("\nASA presentation, whole korvane-invoke process (%zu threads at most):\n", parallel_slots());
  std::printf("  10 min: %.2f s, CPU %.2f s, peak RSS %.1f MB\n", t10, cpu10, static_cast<double>(rss10) / 1024.0);
  std::printf("   2 min: %.2f s, CPU %.2f s, peak RSS %.1f MB\n", t2, cpu2, static_cast<double>(rss2) / 1024.0);

  std::printf("\nASA presentation, 2 min x 4 channels, whole processes in turn with the FFTW floor (unregistered):\n");
  const std::string floor = bench::build_program("bench/asa_fftw_floor");
  std::vector<bench::Side> sides{
      {"korvane-invoke recorder_read_asa_presentation",
       [&] {
         return bench::process({invoke, "recorder_read_asa_presentation", args(rec2, false)});
       }},
      {"asa_fftw_floor (one thread)",
       [&] {
         return bench::process({floor, rec2, std::to_string(kBlock), std::to_string(kStep), std::to_string(kData)});
       }},
  };
  const std::string base = bench::base_invoke();
  if (!base.empty())
    sides.push_back({"korvane-invoke (KORVANE_BENCH_BASE)", [&] {
                       return bench::process({base, "recorder_read_asa_presentation", args(rec2, false)});
                     }});
  bench::run_in_turn(sides);
  bench::print_ratio("CPU time, korvane-invoke / floor", sides[0], sides[1], 1.3, true);
  bench::print_ratio("wall time, korvane-invoke / floor (target on an idle machine)", sides[0], sides[1], 0.5);
  if (!base.empty()) {
    bench::print_ratio("CPU time, korvane-invoke / KORVANE_BENCH_BASE", sides[0], sides[2], 0, true);
    bench::print_ratio("wall time, korvane-invoke / KORVANE_BENCH_BASE", sides[0], sides[2]);
  }
  std::fflush(stdout);  // before the next children are forked
}

void paired_figures() {
  const std::string rec10 = recording10();
  const std::string rec2 = recording2();
  bench::print_in_turn(
      "ASA presentation, 10 min x 4 channels, against the FFTW transforms of its two passes on one thread",
      "ASA run (in this process)", [&] { return asa_run(rec10); }, "FFTW alone, one thread",
      [] { return fftw_alone(600.0, true); }, 5);
  bench::print_in_turn(
      "The same against those transforms made in place", "ASA run (in this process)", [&] { return asa_run(rec10); },
      "FFTW alone, one thread, in place", [] { return fftw_alone(600.0, false); }, 5);
  print_stage_walls(rec10, "ASA presentation, 10 min x 4 channels");
  bench::print_in_turn(
      "ASA presentation, 2 min x 4 channels, against scipy's stft spectra of the same channels",
      "ASA run (in this process)", [&] { return asa_run(rec2); }, "scipy.signal.stft + abs (computation)",
      [&] { return scipy_stft(rec2); }, 5);
  runs_after_pause(rec2);
  print_stage_walls(rec2, "ASA presentation, 2 min x 4 channels");
}

}  // namespace

int main(int argc, char** argv) {
  const bool filtered = bench::benchmark_filtered(argc, argv);  // a filtered run skips the whole-process figures
  benchmark::Initialize(&argc, argv);
  // First, while this process is small: a child's peak memory includes what it was forked from.
  if (!filtered) whole_process_figures();
  if (!filtered) paired_figures();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench::remove_bench_folder(kDir);
  return 0;
}
