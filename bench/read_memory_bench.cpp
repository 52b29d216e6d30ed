// Peak memory of whole korvane-invoke processes on inputs whose cost must follow what they hold,
// not what they declare, each against its bound:
//   - element-dense ATFX documents (1,000,000 nested elements, 5,000,000 empty ones, 1,000,000
//     distinct names, one 64 MB element name): at most 10 x the file + 50 MB;
//   - an ATFX file that uses 10 values of a 1 GiB DAT file (read_ci_record and
//     read_comparison_file_metadata): no more than a small file costs;
//   - a save of a 20 MB payload through --stdio: at most 3 x the request's text.
//   build/bench/read_memory_bench
#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_process.h"
#include "fixtures/ci_fixtures.h"
#include "fixtures/temp_dir.h"

namespace fs = std::filesystem;
using namespace korvane;

namespace {

double mb(long kib) { return static_cast<double>(kib) / 1024.0; }

void report(const char* what, const bench::ProcessFigures& f, double bound_mb) {
  std::printf("  %-44s peak RSS %7.1f MB, bound %7.1f MB: %s (%.2f s)\n", what, mb(f.peak_rss_kib), bound_mb,
              mb(f.peak_rss_kib) <= bound_mb ? "within" : "OVER", f.seconds);
}

std::string read_ci_args(const std::string& path) { return "{\"filePath\":\"" + path + "\"}"; }

// Runs the tool after flushing what is printed so far (the child would print it again).
bench::ProcessFigures measure(const std::vector<std::string>& argv) {
  std::fflush(stdout);
  return bench::run_measured(argv);
}

// Writes the text that `make` builds and lets it go, so that the benchmark stays small: a child's
// peak memory includes what it was forked from.
template <typename F>
std::pair<std::string, std::size_t> write_built(const testing::TempDir& dir, const std::string& name, F make) {
  const std::string text = make();
  return {dir.write(name, text), text.size()};
}

}  // namespace

int main() {
  // Large buffers from their own mappings, returned whole when freed.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  testing::TempDir dir;
  const std::string invoke = bench::build_program("korvane-invoke");
  const auto tiny = measure({invoke, "read_ci_record", read_ci_args(dir.write("tiny.atfx", "<r/>"))});

  constexpr int kLevels = 1'000'000;
  const auto nested = write_built(dir, "nested.atfx", [] {
    std::string t;
    for (int i = 0; i < kLevels; ++i) t += "<a>";
    for (int i = 0; i < kLevels; ++i) t += "</a>";
    return t;
  });
  const auto flat = write_built(dir, "flat.atfx", [] {
    std::string t = "<r>";
    for (int i = 0; i < 5'000'000; ++i) t += "<a/>";
    return t + "</r>";
  });
  const auto names = write_built(dir, "names.atfx", [] {
    std::string t = "<r>";
    char name[16];
    for (int i = 0; i < 1'000'000; ++i) {
      std::snprintf(name, sizeof name, "<n%06d/>", i);
      t += name;
    }
    return t + "</r>";
  });
  const auto long_name =
      write_built(dir, "long-name.atfx", [] { return "<r><" + std::string(64u << 20, 'n') + "/></r>"; });
  // These documents hold no signal: each read ends with a message (reported as a failed run).
  std::printf("Element-dense ATFX documents, read_ci_record:\n");
  for (const auto& [label, file] :
       {std::pair{"1,000,000 nested <a> (refused: too deep)", &nested}, std::pair{"5,000,000 <a/>", &flat},
        std::pair{"1,000,000 distinct names (refused: too many)", &names},
        std::pair{"a 64 MB element name (refused: too long)", &long_name}}) {
    const double bound = 10.0 * static_cast<double>(file->second) / (1024.0 * 1024.0) + 50.0;
    report(label, measure({invoke, "read_ci_record", read_ci_args(file->first)}), bound);
  }

  testing::CiFixture f;
  testing::CiSubmatrix sm;
  testing::CiSignal s;
  s.name = "Block(Ch1)";
  s.nvh_type = "Equidistant";
  s.unit = "g";
  s.values = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  sm.signals = {s};
  f.submatrices = {sm};
  const std::string atfx = testing::write_ci_fixture(dir.path(), "run", f);
  dir.sparse("run.dat", std::uint64_t{1} << 30);
  const double small_bound = mb(tiny.peak_rss_kib) + 8.0;
  std::printf("ATFX using 10 values of a 1 GiB DAT file (a tiny ATFX read: %.1f MB):\n", mb(tiny.peak_rss_kib));
  report("read_ci_record", measure({invoke, "read_ci_record", read_ci_args(atfx)}), small_bound);
  report("read_comparison_file_metadata", measure({invoke, "read_comparison_file_metadata", read_ci_args(atfx)}),
         small_bound);

  const std::string out = dir.file("out.png");
  const auto requests = write_built(dir, "save.jsonl", [&] {
    std::mt19937 rng(7);
    std::string t = "{\"id\":1,\"cmd\":\"save_chart_image\",\"args\":{\"filePath\":\"" + out + "\",\"bytes\":[";
    for (int i = 0; i < 20'000'000; ++i) {
      if (i) t += ',';
      t += std::to_string(rng() % 256);
    }
    return t + "]}}\n";
  });
  const double text_mb = static_cast<double>(requests.second) / (1024.0 * 1024.0);
  std::printf("A save of a 20 MB payload through --stdio (request text %.1f MB):\n", text_mb);
  report("save_chart_image", measure({"/bin/sh", "-c", "exec " + invoke + " --stdio < " + requests.first}),
         3.0 * text_mb);
  return 0;
}
