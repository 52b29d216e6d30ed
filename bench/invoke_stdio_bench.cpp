// korvane-invoke --stdio with long request lines, as the page tests and scripts drive it:
//   - a 40 MB line with an unknown command, answered: the whole process, fed through a pipe,
//     against `cat` taking the same line through a pipe (target at most 5);
//   - analyze_frequency_spectrum with the page's arguments of a 2,000,000-line spectrum (the page
//     benchmark's: 0.005 Hz apart, short numbers; and the same amplitudes with 17-digit
//     mantissas), timed from the request written to the reply read, in one running process:
//     its first request apart, then the median of the next ones;
// each beside KORVANE_BENCH_BASE's korvane-invoke when it is set, in turn.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_paired.h"
#include "bench_process.h"
#include "core/json_writer.h"

namespace {

using namespace korvane;

constexpr std::size_t kLines = 2'000'000;

// A request line of `cmd` with the page's arguments: the spectrum of page_bench.mjs, its
// amplitudes times `scale` (1: the page's own short numbers).
std::string analysis_line(const std::string& cmd, double scale) {
  std::vector<double> f(kLines), a(kLines);
  for (std::size_t i = 0; i < kLines; ++i) {
    f[i] = std::round(static_cast<double>(i) * 5.0) / 1000.0;
    a[i] = (i % 40'000 == 7'000 ? 2.5 : 0.01) * scale;
  }
  JsonWriter w(JsonWriter::number_array_bound(2 * kLines) + 256);
  w.begin_object().field("id", 1).field("cmd", cmd).key("args").begin_object();
  w.key("frequencyHz").number_array(f);
  w.key("amplitude").number_array(a);
  w.field("referenceFrequencyHz", 1796.5 / 60).field("rotationStatus", "entered");
  w.end_object().end_object();
  return w.take() + "\n";
}

// A 40 MB line: the long-mantissa arguments cut down to that size, under an unknown command.
std::string unknown_command_line() {
  std::string line = analysis_line("no_such_command", std::sqrt(0.5));
  const std::size_t cut = line.rfind(',', 40'000'000);
  return line.substr(0, cut) + "]}}\n";
}

// korvane-invoke --stdio running as a child, fed and read through pipes.
class StdioChild {
 public:
  explicit StdioChild(const std::string& program) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::close(in[0]);
      ::close(in[1]);
      ::close(out[0]);
      ::close(out[1]);
      ::execl(program.c_str(), program.c_str(), "--stdio", static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~StdioChild() {
    ::close(to_);
    ::close(from_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  StdioChild(const StdioChild&) = delete;
  StdioChild& operator=(const StdioChild&) = delete;

  // Writes `line` and reads the reply line: the seconds between.
  double request(const std::string& line) {
    const auto t0 = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < line.size();) {
      const ssize_t n = ::write(to_, line.data() + at, line.size() - at);
      if (n <= 0) std::abort();
      at += static_cast<std::size_t>(n);
    }
    std::string reply;
    char buf[1 << 16];
    while (reply.empty() || reply.back() != '\n') {
      const ssize_t n = ::read(from_, buf, sizeof buf);
      if (n <= 0) std::abort();
      reply.append(buf, static_cast<std::size_t>(n));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (reply.find("\"ok\":true") == std::string::npos) {
      std::fprintf(stderr, "failed: %.200s\n", reply.c_str());
      std::abort();
    }
    return seconds;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

void unknown_command_figures(const std::string& invoke, const std::string& base) {
  const std::string file = bench::bench_file("korvane-bench-unknown.jsonl", unknown_command_line());
  std::printf("\nkorvane-invoke --stdio, a line of %.1f MB with an unknown command, whole processes in turn:\n",
              static_cast<double>(std::filesystem::file_size(file)) / 1e6);
  const auto piped = [&](const std::string& reader) {
    return bench::Side{reader == "cat" ? "cat | cat" : "cat | " + reader + " --stdio", [=] {
                         return bench::process(
                             {"/bin/sh", "-c",
                              "cat '" + file + "' | " + reader + (reader == "cat" ? "" : " --stdio") + " >/dev/null"});
                       }};
  };
  std::vector<bench::Side> sides{piped(invoke), piped("cat")};
  if (!base.empty()) sides.push_back(piped(base));
  bench::run_in_turn(sides);
  bench::print_ratio("korvane-invoke / cat", sides[0], sides[1], 5.0);
  if (!base.empty()) bench::print_ratio("korvane-invoke / KORVANE_BENCH_BASE", sides[0], sides[2]);
  std::filesystem::remove(file);
}

void analysis_figures(const std::string& invoke, const std::string& base, const char* what, double scale) {
  const std::string line = analysis_line("analyze_frequency_spectrum", scale);
  std::printf(
      "\nanalyze_frequency_spectrum through korvane-invoke --stdio, %s (%zu lines, %.1f MB), request to reply:\n", what,
      kLines, static_cast<double>(line.size()) / 1e6);
  StdioChild subject(invoke);
  std::vector<bench::Side> sides{{"korvane-invoke", [&] { return bench::Sample{subject.request(line)}; }}};
  std::unique_ptr<StdioChild> reference;
  if (!base.empty()) {
    reference = std::make_unique<StdioChild>(base);
    sides.push_back({"KORVANE_BENCH_BASE", [&] { return bench::Sample{reference->request(line)}; }});
  }
  bench::run_in_turn(sides);
  if (reference) bench::print_ratio("korvane-invoke / KORVANE_BENCH_BASE", sides[0], sides[1]);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (bench::benchmark_filtered(argc, argv)) return 0;  // no Google Benchmark runs here
  const std::string invoke = bench::build_program("korvane-invoke");
  const std::string base = bench::base_invoke();
  unknown_command_figures(invoke, base);
  analysis_figures(invoke, base, "the page's spectrum", 1.0);
  analysis_figures(invoke, base, "17-digit amplitudes", std::sqrt(0.5));
  return 0;
}
