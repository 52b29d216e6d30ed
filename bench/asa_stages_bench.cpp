// The ASA stages after grouping on crowded channels: Stage 5 (grouping), then on its result
// Stage 6.1 (consolidation), 6.2A (prioritization), 6.2B (scoring), 6.3A (the result document)
// and the document's JSON text, on channels of 250 … 4,000 random peaks. Each round runs the
// whole chain once and times every stage, so that each stage's ratio to the grouping is taken
// within one round (a change of the machine's load strikes both alike); the first, cold round is
// reported apart. Then the peak memory of the chain at 2,000 peaks (a child process per figure),
// how soon each stage ends once a cancel request arrives there,
// a real ASA run: the six ASA commands of korvane-invoke on a generated recording crowded
// with tones in noise, each a whole process.
//   asa_stages_bench [--sizes=250,500,1000,2000,4000] [--memory=2000] [--no-recording]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "bench_recording.h"
#include "commands/wire/asa_wire.h"
#include "fixtures/asa_records.h"
#include "recorder/asa/asa_scoring.h"
#include "recorder/asa/consolidation.h"
#include "recorder/asa/presentation.h"
#include "recorder/asa/prioritization.h"
#include "recorder/asa/spectral_grouping.h"

namespace {

namespace fs = std::filesystem;
using namespace korvane;

const fs::path kDir = "/tmp/korvane-asa-stages-bench";

// `n` peaks at random frequencies on a 0.25 Hz grid up to 10 kHz, every one present, equal
// energies (a total of 1 shared out), random scores; at 1 Hz resolution. The same peaks as the
// grouping benchmark's.
asa::AsaSignificance random_channel(std::size_t n) {
  bench::BenchNoise random(0x2545F4914F6CDD1Dull);
  std::vector<testing::AsaPeakSpec> specs;
  for (std::size_t i = 0; i < n; ++i) {
    const double f = 1.0 + std::round(random.uniform() * 40000.0) / 4.0;
    specs.push_back({f, 100.0 / static_cast<double>(n), 100.0 * random.uniform(), 100.0});
  }
  return testing::asa_significance(specs, 10000.0);
}

template <typename T>
T value_of(Result<T> r, const char* stage) {
  if (!r.ok()) {
    std::fprintf(stderr, "%s failed: %s\n", stage, r.error().c_str());
    std::exit(1);
  }
  return std::move(r).value();
}

constexpr int kStages = 6;
const char* const kStageNames[kStages] = {"5 grouping",   "6.1 consolidation", "6.2A prioritization",
                                          "6.2B scoring", "6.3A presentation", "JSON text"};

struct Round {
  double seconds[kStages] = {};
  std::size_t groups = 0;
  std::size_t memberships = 0;
  std::size_t json_bytes = 0;
};

// The whole chain once on `s`, every stage timed.
Round chain(const asa::AsaSignificance& s) {
  Round r;
  const asa::AsaProgressContext none;
  asa::AsaChannelGroups groups;
  r.seconds[0] = bench::seconds_of(
      [&] { groups = value_of(asa::group_asa_peaks(s, 1.0, asa::GroupingSettings{}, &none), "grouping"); });
  r.groups = groups.groups.size() + groups.secondary_groups.size();
  for (const auto* list : {&groups.groups, &groups.secondary_groups})
    for (const asa::AsaSpectralGroup& g : *list) r.memberships += g.members.size();
  std::vector<asa::AsaConsolidation> c(1);
  r.seconds[1] =
      bench::seconds_of([&] { c[0] = value_of(asa::consolidate_asa_groups(s, groups, none), "consolidation"); });
  asa::AsaPrioritization p;
  r.seconds[2] = bench::seconds_of(
      [&] { p = value_of(asa::prioritize_asa_groups(c[0], asa::RefinementSettings{}, none), "prioritization"); });
  std::vector<asa::AsaScoring> scored(1);
  r.seconds[3] = bench::seconds_of(
      [&] { scored[0] = value_of(asa::score_asa_groups(c[0], p, asa::ScoringWeights{}, none), "scoring"); });
  asa::AsaPresentation doc;
  r.seconds[4] =
      bench::seconds_of([&] { doc = value_of(asa::build_asa_presentation(c, scored, none), "presentation"); });
  std::string json;
  r.seconds[5] = bench::seconds_of([&] { json = value_of(asa::asa_presentation_json(std::move(doc)), "JSON text"); });
  r.json_bytes = json.size();
  return r;
}

void stage_tables(const std::vector<std::size_t>& sizes) {
  struct Row {
    std::size_t peaks;
    Round cold;
    std::vector<Round> rounds;
  };
  std::vector<Row> rows;
  for (std::size_t n : sizes) {
    const asa::AsaSignificance s = random_channel(n);
    Row row{n, chain(s), {}};
    double spent = 0.0;
    for (const double v : row.cold.seconds) spent += v;
    while (row.rounds.size() < 3 || (spent < 4.0 && row.rounds.size() < 15)) {
      row.rounds.push_back(chain(s));
      for (const double v : row.rounds.back().seconds) spent += v;
    }
    const Round& last = row.rounds.back();
    std::printf("%zu peaks: %zu groups, %zu memberships, %.1f MB of JSON, %zu rounds\n", n, last.groups,
                last.memberships, static_cast<double>(last.json_bytes) / 1e6, row.rounds.size());
    std::fflush(stdout);
    rows.push_back(std::move(row));
  }
  for (int k = 0; k < kStages; ++k) {
    std::printf("\nStage %s (cold round apart, medians of the rounds; ratio = this stage / grouping in one round)\n",
                kStageNames[k]);
    std::printf("%7s %8s %10s %11s %11s %9s %11s\n", "peaks", "groups", "members", "cold s", "median s", "ratio",
                "us/member");
    for (const Row& row : rows) {
      std::vector<double> t, ratio;
      for (const Round& r : row.rounds) {
        t.push_back(r.seconds[k]);
        ratio.push_back(r.seconds[k] / r.seconds[0]);
      }
      const Round& last = row.rounds.back();
      const double m = bench::median(t);
      std::printf("%7zu %8zu %10zu %11.4f %11.4f %9.3f %11.3f\n", row.peaks, last.groups, last.memberships,
                  row.cold.seconds[k], m, bench::median(ratio),
                  last.memberships ? m * 1e6 / static_cast<double>(last.memberships) : 0.0);
    }
  }
  std::fflush(stdout);
}

// How long each stage takes to end with "ASA analysis cancelled" once the cancel flag is set
// halfway through it, on `n` peaks.
void cancel_table(std::size_t n) {
  const asa::AsaSignificance s = random_channel(n);
  const asa::AsaProgressContext none;
  const auto groups = value_of(asa::group_asa_peaks(s, 1.0, asa::GroupingSettings{}, &none), "grouping");
  std::vector<asa::AsaConsolidation> c(1);
  c[0] = value_of(asa::consolidate_asa_groups(s, groups, none), "consolidation");
  const auto p = value_of(asa::prioritize_asa_groups(c[0], asa::RefinementSettings{}, none), "prioritization");
  std::vector<asa::AsaScoring> scored(1);
  scored[0] = value_of(asa::score_asa_groups(c[0], p, asa::ScoringWeights{}, none), "scoring");
  const std::function<std::string(const asa::AsaProgressContext&)> stages[] = {
      [&](const asa::AsaProgressContext& ctx) {
        auto r = asa::group_asa_peaks(s, 1.0, asa::GroupingSettings{}, &ctx);
        return r.ok() ? std::string() : r.error();
      },
      [&](const asa::AsaProgressContext& ctx) {
        auto r = asa::consolidate_asa_groups(s, groups, ctx);
        return r.ok() ? std::string() : r.error();
      },
      [&](const asa::AsaProgressContext& ctx) {
        auto r = asa::prioritize_asa_groups(c[0], asa::RefinementSettings{}, ctx);
        return r.ok() ? std::string() : r.error();
      },
      [&](const asa::AsaProgressContext& ctx) {
        auto r = asa::score_asa_groups(c[0], p, asa::ScoringWeights{}, ctx);
        return r.ok() ? std::string() : r.error();
      },
      [&](const asa::AsaProgressContext& ctx) {
        auto r = asa::build_asa_presentation(c, scored, ctx);
        return r.ok() ? std::string() : r.error();
      },
  };
  std::printf("\nCancel flag set halfway through each stage at %zu peaks: time to its end (median of 3)\n", n);
  std::printf("%-22s %11s %14s  %s\n", "stage", "whole s", "after flag s", "result");
  for (int k = 0; k < 5; ++k) {
    const asa::AsaProgressContext plain;
    const double whole = bench::seconds_of([&] { stages[k](plain); });
    std::vector<double> latency;
    std::string message;
    for (int run = 0; run < 3; ++run) {
      std::atomic<bool> flag{false};
      asa::AsaProgressContext ctx;
      ctx.cancel = &flag;
      std::chrono::steady_clock::time_point done;
      std::thread worker([&] {
        message = stages[k](ctx);
        done = std::chrono::steady_clock::now();
      });
      std::this_thread::sleep_for(std::chrono::duration<double>(whole / 2));
      const auto set = std::chrono::steady_clock::now();
      flag = true;
      worker.join();
      latency.push_back(std::max(0.0, std::chrono::duration<double>(done - set).count()));
    }
    std::printf("%-22s %11.4f %14.4f  %s\n", kStageNames[k], whole, bench::median(latency),
                message.empty() ? "(finished)" : message.c_str());
  }
  std::fflush(stdout);
}

// The peak resident memory of a child that runs `stages` stages of the chain (1: grouping
// alone) on `n` peaks.
long child_peak_kib(std::size_t n, int stages) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const asa::AsaSignificance s = random_channel(n);
    const asa::AsaProgressContext none;
    auto groups = value_of(asa::group_asa_peaks(s, 1.0, asa::GroupingSettings{}, &none), "grouping");
    if (stages > 1) {
      std::vector<asa::AsaConsolidation> c(1);
      c[0] = value_of(asa::consolidate_asa_groups(s, groups, none), "consolidation");
      if (stages > 2) {
        const auto p = value_of(asa::prioritize_asa_groups(c[0], asa::RefinementSettings{}, none), "prioritization");
        if (stages > 3) {
          std::vector<asa::AsaScoring> scored(1);
          scored[0] = value_of(asa::score_asa_groups(c[0], p, asa::ScoringWeights{}, none), "scoring");
          if (stages > 4) {
            auto doc = value_of(asa::build_asa_presentation(c, scored, none), "presentation");
            if (stages > 5) {
              const std::string json = value_of(asa::asa_presentation_json(std::move(doc)), "JSON text");
              if (json.empty()) std::_Exit(1);
            }
          }
        }
      }
    }
    std::_Exit(0);
  }
  int status = 0;
  struct rusage ru {};
  ::wait4(pid, &status, 0, &ru);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "memory child failed\n");
  return ru.ru_maxrss;
}

void memory_table(std::size_t n) {
  std::printf("\nPeak resident memory of the chain at %zu peaks (one child process per row, through the stage)\n", n);
  const long start = child_peak_kib(0, kStages);
  std::printf("  %-22s %9.1f MB\n", "(empty channel)", static_cast<double>(start) / 1024.0);
  for (int k = 1; k <= kStages; ++k)
    std::printf("  %-22s %9.1f MB\n", kStageNames[k - 1], static_cast<double>(child_peak_kib(n, k)) / 1024.0);
  std::fflush(stdout);
}

// 20 s of one data channel at 25,600 Hz: `tones` steady tones at random frequencies between 20 Hz
// and 10 kHz with random levels, in white noise. A tone is advanced by a rotation per frame.
std::string crowded_recording(int tones) {
  constexpr std::uint32_t rate = 25600;
  bench::BenchNoise random(0x51ED2701ull);
  std::vector<double> c(tones), s(tones), re(tones), im(tones, 0.0);
  for (int k = 0; k < tones; ++k) {
    const double w = 2.0 * std::numbers::pi * (20.0 + 9980.0 * random.uniform()) / rate;
    c[k] = std::cos(w);
    s[k] = std::sin(w);
    re[k] = 0.2 + random.uniform();
  }
  bench::BenchNoise noise(7);
  auto fill = [&](std::uint64_t, std::size_t n, float* out) {
    for (std::size_t i = 0; i < n; ++i) {
      double v = 2.0 * (noise.uniform() - 0.5);
      for (int k = 0; k < tones; ++k) {
        const double r = re[k] * c[k] - im[k] * s[k];
        im[k] = re[k] * s[k] + im[k] * c[k];
        re[k] = r;
        v += im[k];
      }
      out[i] = static_cast<float>(0.05 * v);
    }
  };
  return bench::bench_recording(kDir, "crowded-" + std::to_string(tones) + ".wav", 20.0, rate, 1, false, fill);
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The six ASA commands on the crowded recording, each a whole korvane-invoke process, run in
// turn: cold round apart, medians of 3 rounds; the difference of two commands that run the same
// earlier stages is the time of the stages between them.
void recording_table(int tones) {
  const std::string path = crowded_recording(tones);
  const std::string args = "{\"filePath\":\"" + path +
                           "\",\"blockFrames\":65536,\"stepFrames\":32768,\"target\":\"A\",\"bandLowHz\":0,"
                           "\"bandHighHz\":0,\"integrationFloorHz\":0}";
  const char* const commands[] = {"recorder_read_asa_spectra", "recorder_detect_asa_peaks",
                                  "recorder_track_asa_peaks",  "recorder_read_asa_significance",
                                  "recorder_read_asa_groups",  "recorder_read_asa_presentation"};
  const std::string invoke = bench::build_program("korvane-invoke");
  std::vector<std::vector<double>> t(6);
  std::vector<long> rss(6);
  std::string groups_reply, doc;
  for (int round = 0; round < 4; ++round) {
    for (int k = 0; k < 6; ++k) {
      std::string out;
      const bench::ProcessFigures f = bench::run_measured({invoke, commands[k], args}, &out);
      if (round == 0) {
        rss[k] = f.peak_rss_kib;
        if (k == 4) groups_reply = out;
        if (k == 5) doc = out;
      }
      t[k].push_back(f.seconds);
    }
  }
  const std::size_t peaks_at = groups_reply.find("\"peakCount\":");
  const std::size_t peaks =
      peaks_at == std::string::npos ? 0 : std::strtoull(groups_reply.c_str() + peaks_at + 12, nullptr, 10);
  std::printf(
      "\nA real ASA run: 20 s, one channel of %d tones in noise, 65,536-frame blocks, 50 %% overlap; %zu peaks, "
      "%zu groups (%zu independent and related in the document, %.1f MB)\n",
      tones, peaks, count_of(groups_reply, "\"groupRole\""), count_of(doc, "\"scoreRank\""),
      static_cast<double>(doc.size()) / 1e6);
  std::printf("%-34s %9s %11s %11s\n", "korvane-invoke command", "cold s", "median s", "peak MB");
  for (int k = 0; k < 6; ++k) {
    const std::vector<double> warm(t[k].begin() + 1, t[k].end());
    std::printf("%-34s %9.3f %11.3f %11.1f\n", commands[k], t[k][0], bench::median(warm),
                static_cast<double>(rss[k]) / 1024.0);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes = {250, 500, 1000, 2000, 4000};
  std::size_t memory_peaks = 2000;
  bool recording = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.starts_with("--sizes=")) {
      sizes = bench::size_list(a.c_str() + 8);
    } else if (a.starts_with("--memory=")) {
      memory_peaks = std::strtoull(a.c_str() + 9, nullptr, 10);
    } else if (a == "--no-recording") {
      recording = false;
    } else {
      std::fprintf(stderr, "usage: %s [--sizes=N,N,...] [--memory=N] [--no-recording]\n", argv[0]);
      return 2;
    }
  }
  // First, while this process is small: a child's peak memory includes what it was forked from.
  if (memory_peaks > 0) memory_table(memory_peaks);
  if (recording) recording_table(3000);
  stage_tables(sizes);
  if (memory_peaks > 0) cancel_table(memory_peaks);
  bench::remove_bench_folder(kDir);
  return 0;
}
