// Peak memory of whole korvane-invoke processes on inputs whose cost must follow what they hold,
// not what they declare, each against its bound:
//   - element-dense ATFX documents (1,000,000 nested elements, 5,000,000 empty ones, 1,000,000
//     distinct names, one 64 MB element name): at most 10 x the file + 50 MB;
//   - an ATFX file that uses 10 values of a 1 GiB DAT file (read_ci_record and
//     read_comparison_file_metadata): no more than a small file costs;
//   - files of 4 GiB of each text kind that are no text (read_rucd, read_fft_csv, read_ci_record,
//     read_comparison_file_metadata), and an ATFX file whose columns, listed again and again,
//     would make more than a recording has: no more than a small file costs (the same column
//     listed 200 times, which is read: at most 64 bytes a reply point);
//   - a save of a 20 MB payload through --stdio, and one with a value that is no byte: at most
//     3 x the request's text.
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

  // Each a message: the file is refused.
  std::printf("Files of 4 GiB that are no text (refused):\n");
  for (const auto& [command, name] :
       {std::pair{"read_rucd", "zeros.csv"}, std::pair{"read_fft_csv", "zeros.csv"},
        std::pair{"read_comparison_file_metadata", "zeros.csv"}, std::pair{"read_ci_record", "zeros.atfx"},
        std::pair{"read_comparison_file_metadata", "zeros.atfx"}}) {
    const std::string path = dir.sparse(name, std::uint64_t{4} << 30);
    report((std::string(command) + " " + name).c_str(), measure({invoke, command, read_ci_args(path)}), small_bound);
  }

  // One spectrum column of 20,000 values in an 80 KB DAT file, listed 4,000 times by a 13 KB ATFX
  // file: 80,000,000 reply points (refused); and listed 200 times (read).
  const auto repeated = [&](const std::string& stem, int times) {
    testing::DatBuilder dat;
    const std::vector<double> values(20'000, 1.0);
    const testing::DatComponent c = dat.add_contiguous(values, testing::DatFloat::F4);
    dir.write(stem + ".dat", dat.bytes());
    testing::AtfxXml x;
    x.files({{c.identifier, stem + ".dat"}}).unit("uh", "Hz").unit("ug", "g");
    x.parameter("p", "nvh_type", "Autopower Spectrum").measurement_quantity("mx", "F", "uh", "", "");
    x.measurement_quantity("my", "APS(Ch1)", "ug", "", "p").x_column("x", "mx", 0, 0.5).y_column("y", "my", "", c);
    std::vector<std::string> listed(static_cast<std::size_t>(times) + 1, "y");
    listed[0] = "x";
    x.submatrix("sm", listed);
    return dir.write(stem + ".atfx", x.text());
  };
  std::printf("An ATFX file that lists one spectrum column again and again:\n");
  report("4,000 times (refused)", measure({invoke, "read_ci_record", read_ci_args(repeated("listed4000", 4000))}),
         small_bound);
  const auto listed200 = measure({invoke, "read_ci_record", read_ci_args(repeated("listed200", 200))});
  report("200 times (read: 4,000,000 points)", listed200, 4'000'000 * 64.0 / (1024.0 * 1024.0));

  const std::string out = dir.file("out.png");
  // `bad`: a value that is no byte, in the middle.
  const auto save_request = [&](const std::string& name, const std::string& bad) {
    return write_built(dir, name, [&] {
      std::mt19937 rng(7);
      std::string t = "{\"id\":1,\"cmd\":\"save_chart_image\",\"args\":{\"filePath\":\"" + out + "\",\"bytes\":[";
      for (int i = 0; i < 20'000'000; ++i) {
        if (i) t += ',';
        t += i == 10'000'000 && !bad.empty() ? bad : std::to_string(rng() % 256);
      }
      return t + "]}}\n";
    });
  };
  for (const auto& [label, bad] : {std::pair{"save_chart_image", ""}, std::pair{"with one value 256 (refused)", "256"},
                                   std::pair{"with one value -0 (refused)", "-0"}}) {
    const auto requests = save_request("save.jsonl", bad);
    const double text_mb = static_cast<double>(requests.second) / (1024.0 * 1024.0);
    std::printf("A save of a 20 MB payload through --stdio (request text %.1f MB):\n", text_mb);
    report(label, measure({"/bin/sh", "-c", "exec " + invoke + " --stdio < " + requests.first}), 3.0 * text_mb);
  }
  return 0;
}
