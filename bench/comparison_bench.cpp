// The comparison loaders on spectra of 1,000,000 lines, a plain spectrum CSV and an ATFX file with
// one autopower spectrum (the same points):
//   - read_comparison_spectrum as a whole korvane-invoke process against numpy.loadtxt of the
//     CSV in a python3 process, run in turn (target at most 0.7), and its peak memory against the
//     reply's size (target at most 2);
//   - inside the benchmark, per file and in turn: the viewer's reader and reply (read_fft_csv,
//     read_ci_record), the comparison listing and the comparison spectrum, with reply JSON.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench_files.h"
#include "bench_paired.h"
#include "readers/ci/ci_record.h"
#include "readers/comparison_metadata.h"
#include "readers/comparison_spectrum.h"
#include "readers/fft_csv.h"

namespace {

using namespace korvane;

constexpr int kLines = 1'000'000;

const std::string& csv_file() {
  static const std::string path = bench::bench_file("korvane-bench-comparison.csv", bench::spectrum_csv_text(kLines));
  return path;
}

const std::filesystem::path& atfx_folder() {
  static const std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvane-bench-comparison";
  return dir;
}

const std::string& atfx_file() {
  static const std::string path = bench::aps_atfx_file(atfx_folder(), kLines);
  return path;
}

std::string spectrum_args(const std::string& path, const char* channel) {
  return "{\"filePath\":\"" + path + "\",\"channelId\":\"" + channel + "\"}";
}

void whole_process_figures() {
  std::printf("\nread_comparison_spectrum, plain CSV of %d lines, whole processes in turn:\n", kLines);
  bench::reply_against_loadtxt("read_comparison_spectrum", spectrum_args(csv_file(), "ch1"), csv_file(), ';', 1);
  std::printf(
      "\nread_comparison_spectrum, ATFX spectrum of %d lines (numpy.loadtxt of the CSV of the same points), "
      "whole processes in turn:\n",
      kLines);
  bench::reply_against_loadtxt("read_comparison_spectrum", spectrum_args(atfx_file(), "ci-1"), csv_file(), ';', 1);
}

bench::Sample viewer_csv() {
  return bench::timed([] {
    auto r = readers::read_fft_csv(csv_file());
    benchmark::DoNotOptimize(readers::fft_csv_spectrum_json(*r));
  });
}

bench::Sample viewer_atfx() {
  return bench::timed([] {
    auto r = readers::ci::read_ci_record(atfx_file());
    if (!r.ok()) std::abort();
    benchmark::DoNotOptimize(readers::ci::ci_measurement_json(*r));
  });
}

bench::Sample listing(const std::string& path) {
  return bench::timed([&] {
    auto r = readers::read_comparison_file_metadata(path);
    if (!r.ok() || !r->has_value()) std::abort();
    benchmark::DoNotOptimize(readers::comparison_file_metadata_json(*r));
  });
}

bench::Sample spectrum(const std::string& path, const char* channel) {
  return bench::timed([&] {
    auto r = readers::read_comparison_spectrum(path, channel);
    if (!r.ok() || r->points.size() != kLines) std::abort();
    benchmark::DoNotOptimize(readers::comparison_spectrum_json(*r));
  });
}

// The viewer's reader, the comparison listing and the comparison spectrum of one file, in turn.
void file_figures(const char* what, const char* viewer_name, bench::Sample (*viewer)(), const std::string& path,
                  const char* channel) {
  std::printf("\n%s of %d lines, inside the benchmark, in turn:\n", what, kLines);
  std::vector<bench::Side> sides{
      {viewer_name, viewer},
      {"read_comparison_file_metadata + reply", [&] { return listing(path); }},
      {"read_comparison_spectrum + reply", [&] { return spectrum(path, channel); }},
  };
  bench::run_in_turn(sides);
  bench::print_ratio("comparison spectrum / viewer", sides[2], sides[0]);
}

void in_process_figures() {
  file_figures("plain CSV", "viewer: read_fft_csv + reply", viewer_csv, csv_file(), "ch1");
  file_figures("ATFX spectrum", "viewer: read_ci_record + reply", viewer_atfx, atfx_file(), "ci-1");
}

}  // namespace

int main() {
  (void)csv_file();  // written before any timing starts
  (void)atfx_file();
  whole_process_figures();  // first, while this process is small (a child's peak memory counts it)
  in_process_figures();
  std::filesystem::remove(csv_file());
  std::filesystem::remove_all(atfx_folder());
  return 0;
}
