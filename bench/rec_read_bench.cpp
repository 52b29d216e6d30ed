// The raw REC reader (read_ci_record on a REC file without ATFX and DAT siblings), as a whole
// korvane-invoke process, on one time signal of 10,000,000 and of 20,000,000 float32 samples in
// 100 blocks:
//   - its time against numpy.fromfile of the same file and the same min-max decimation to 20,000
//     points (bench/rec_read_reference.py, needs python3-numpy: scripts/setup.sh --bench), whole
//     processes in turn (target at most 1);
//   - its peak memory against 32 MB plus twice its reply, for both sizes (the reference's peak
//     beside it).
//   build/bench/rec_read_bench
#include <malloc.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "bench_paired.h"
#include "bench_process.h"
#include "fixtures/ci_fixtures.h"
#include "fixtures/temp_dir.h"

namespace fs = std::filesystem;
using namespace korvane;

namespace {

constexpr std::size_t kBlocks = 100;
constexpr double kStep = 1.0 / 51200;

struct RecLayout {
  std::string path;
  std::uint64_t first_values = 0;  // offset of the first block's values
  std::uint64_t stride = 0;        // from one block's values to the next
  std::size_t per_block = 0;
};

// A REC file of one named signal, its samples written a block at a time (the benchmark stays
// small: a child's peak memory includes what it was forked from).
RecLayout write_rec(const testing::TempDir& dir, const std::string& name, std::size_t samples) {
  testing::RecFile rec;
  testing::RecDescriptor d;
  d.name = "Ch1 Voltage";
  d.sample_rate = 51200;
  rec.descriptors = {d};
  rec.channel_units[1] = "V";
  const std::vector<std::uint8_t> setup = testing::rec_file_bytes(rec);
  RecLayout layout;
  layout.path = dir.file(name);
  layout.per_block = samples / kBlocks;
  layout.first_values = setup.size() + 208;
  layout.stride = 208 + 4 * layout.per_block;
  std::ofstream out(layout.path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(setup.data()), static_cast<std::streamsize>(setup.size()));
  std::vector<float> values(layout.per_block);
  for (std::size_t b = 0; b < kBlocks; ++b) {
    const std::array<std::uint8_t, 208> header = testing::rec_header_bytes(16, 0, static_cast<double>(b), kStep);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      const double t = static_cast<double>(b * layout.per_block + i) * kStep;
      values[i] = static_cast<float>(std::sin(2 * std::numbers::pi * 50 * t) +
                                     0.25 * std::sin(2 * std::numbers::pi * 1234.5 * t) + 0.5);
    }
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(4 * values.size()));
  }
  return layout;
}

double mb(long kib) { return static_cast<double>(kib) * 1024.0 / 1e6; }

}  // namespace

int main() {
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  testing::TempDir dir;
  const std::string invoke = bench::build_program("korvane-invoke");
  const std::string py = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string script = (fs::path(__FILE__).parent_path() / "rec_read_reference.py").string();
  for (const std::size_t samples : {std::size_t{10'000'000}, std::size_t{20'000'000}}) {
    const RecLayout rec = write_rec(dir, "signal" + std::to_string(samples) + ".rec", samples);
    const std::vector<std::string> subject{invoke, "read_ci_record", "{\"filePath\":\"" + rec.path + "\"}"};
    const std::vector<std::string> reference{py,
                                             script,
                                             rec.path,
                                             std::to_string(rec.first_values),
                                             std::to_string(rec.per_block),
                                             std::to_string(rec.stride),
                                             std::to_string(kBlocks),
                                             "0.00001953125"};  // kStep
    std::string reply, check;
    bench::run_measured(subject, &reply);
    bench::run_measured(reference, &check);
    if (reply.empty() || reply.find("\"fullSampleCount\":\"" + std::to_string(samples) + "\"") == std::string::npos) {
      std::fprintf(stderr, "the REC read failed: %s\n", reply.substr(0, 200).c_str());
      return 1;
    }
    if (check.empty()) {
      std::fprintf(stderr, "the numpy reference failed (python3-numpy: scripts/setup.sh --bench)\n");
      return 1;
    }
    std::printf("\nREC of %zu float32 samples in %zu blocks (%.1f MB), whole processes in turn:\n", samples, kBlocks,
                static_cast<double>(fs::file_size(rec.path)) / 1e6);
    std::vector<bench::Side> sides{{"korvane-invoke read_ci_record", [&] { return bench::process(subject); }},
                                   {"numpy.fromfile + min-max decimation", [&] { return bench::process(reference); }}};
    bench::run_in_turn(sides);
    bench::print_ratio("read_ci_record / numpy reference", sides[0], sides[1], 1.0);
    const double reply_mb = static_cast<double>(reply.size()) / 1e6;
    const double bound = 32.0 + 2.0 * reply_mb;
    const double peak = mb(sides[0].peak_rss_kib());
    std::printf("  reply %.2f MB, peak RSS %.1f MB, bound 32 MB + 2 x reply = %.1f MB: %s (numpy reference %.1f MB)\n",
                reply_mb, peak, bound, peak <= bound ? "within" : "OVER", mb(sides[1].peak_rss_kib()));
    fs::remove(rec.path);
  }
  return 0;
}
