// Stage 5 of the ASA (spectral grouping) on crowded channels of random peaks, against the pair
// search it builds on: every carrier with every lower peak and the nearest upper peak of the
// pair, measured in the same run. Per size: the first (cold) run alone, then the two timed in
// turn, at least 3 times and until about 2 s have passed; medians, their ratio, and the time per
// group found (the families grow faster than the pairs while the channel fills up).
//   asa_grouping_bench [--sizes=250,500,1000,2000,4000]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_recording.h"
#include "recorder/asa/spectral_grouping.h"

namespace {

using namespace korvane;

// `n` peaks at random frequencies on a 0.25 Hz grid up to 10 kHz, every one present, equal
// energies, random scores; at 1 Hz resolution.
asa::AsaSignificance random_channel(std::size_t n) {
  bench::BenchNoise random(0x2545F4914F6CDD1Dull);
  asa::AsaSignificance s;
  s.unit = "mm/s";
  s.band_high_hz = 10000.0;
  for (std::size_t i = 0; i < n; ++i) {
    asa::AsaSignificantPeak p;
    p.rank = i + 1;
    p.frequency_hz = 1.0 + std::round(random.uniform() * 40000.0) / 4.0;
    p.presence_percent = 100.0;
    p.energy_percent = 100.0 / static_cast<double>(n);
    p.significance_score = 100.0 * random.uniform();
    s.peaks.push_back(p);
  }
  s.peak_count = n;
  return s;
}

// The pair search alone: every carrier with every lower peak far enough below it, and the
// nearest upper peak of the pair.
std::size_t pair_search(const asa::AsaSignificance& s, const asa::GroupingSettings& settings) {
  const asa::AsaNearestPeakIndex index(s.peaks);
  std::size_t found = 0;
  auto count = [&](std::size_t, std::size_t, std::size_t) { ++found; };
  if (!asa::for_each_sideband_pair(s.peaks, index, 1.0, settings, nullptr, count).ok()) std::exit(1);
  return found;
}

double seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2.0;
}

std::size_t group_count(const Result<asa::AsaChannelGroups>& g) {
  if (!g.ok()) {
    std::fprintf(stderr, "grouping failed: %s\n", g.error().c_str());
    std::exit(1);
  }
  return g->groups.size() + g->secondary_groups.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes = {250, 500, 1000, 2000, 4000};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.starts_with("--sizes=")) {
      sizes = bench::size_list(a.c_str() + 8);
    } else {
      std::fprintf(stderr, "usage: %s [--sizes=N,N,...]\n", argv[0]);
      return 2;
    }
  }
  const asa::GroupingSettings settings;
  std::printf("Stage 5 on random peaks (medians of runs in turn; ratio = grouping / pair search)\n");
  std::printf("%7s %8s %6s %11s %11s %11s %9s %9s", "peaks", "groups", "runs", "cold s", "grouping s", "pairs s",
              "ratio", "us/group");
  std::printf("\n");
  for (std::size_t n : sizes) {
    const asa::AsaSignificance s = random_channel(n);
    std::size_t groups = 0, pairs = 0;
    const double cold = seconds([&] { groups = group_count(asa::group_asa_peaks(s, 1.0, settings, nullptr)); });
    std::vector<double> grouping, search;
    double spent = cold;
    while (grouping.size() < 3 || spent < 2.0) {
      search.push_back(seconds([&] { pairs += pair_search(s, settings); }));
      grouping.push_back(seconds([&] { groups = group_count(asa::group_asa_peaks(s, 1.0, settings, nullptr)); }));
      spent += search.back() + grouping.back();
    }
    const double g = median(grouping), p = median(search);
    std::printf("%7zu %8zu %6zu %11.4f %11.4f %11.4f %9.2f %9.2f", n, groups, grouping.size(), cold, g, p, g / p,
                groups ? g * 1e6 / static_cast<double>(groups) : 0.0);
    std::printf("\n");
    std::fflush(stdout);
    if (pairs == 0) std::printf("(no pair found)\n");
  }
  return 0;
}
