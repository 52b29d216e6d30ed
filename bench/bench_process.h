// For the benchmarks' whole-process figures: the path of a program of the same build, whether
// the benchmark run is filtered (then the whole-process figures are skipped), a program run with
// its peak resident memory, wall time and CPU time (user + system, of every thread: the figure
// that holds when other programs load the machine), and the machine's load average.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace korvane::bench {

// `name` in the build folder that holds bench/ (build/bench/X → build/name).
inline std::string build_program(const std::string& name) {
  return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / name).string();
}

// The korvane-invoke of another build to compare with, in turn with this build's, when
// KORVANE_BENCH_BASE names it (a change's before and after); empty when unset.
inline std::string base_invoke() {
  const char* path = std::getenv("KORVANE_BENCH_BASE");
  return path ? std::string(path) : std::string();
}

// Whether the command line selects benchmarks by --benchmark_filter.
inline bool benchmark_filtered(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).starts_with("--benchmark_filter")) return true;
  return false;
}

struct ProcessFigures {
  long peak_rss_kib = 0;
  double seconds = 0.0;
  double cpu_seconds = 0.0;
};

// The load average over the last minute, from /proc/loadavg (0 when it cannot be read).
inline double load_average() {
  double load = 0.0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0.0;
    std::fclose(f);
  }
  return load;
}

// Runs `argv` (argv[0] a path) and waits for it; its standard output goes to `out` when given,
// else to /dev/null; an exit status other than `status_wanted` is reported (a run that is to fail
// has its standard error, the failure's message, dropped too). A child's peak memory
// includes what it was forked from: measure while the benchmark process is small.
inline ProcessFigures run_measured(const std::vector<std::string>& argv, std::string* out = nullptr,
                                   int status_wanted = 0) {
  std::FILE* capture = out ? std::tmpfile() : nullptr;
  std::fflush(nullptr);  // else the child would write out what this process has buffered too
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (capture) {
      ::dup2(::fileno(capture), STDOUT_FILENO);
    } else {
      std::FILE* o = std::freopen("/dev/null", "w", stdout);
      (void)o;
    }
    if (status_wanted != 0) {
      std::FILE* e = std::freopen("/dev/null", "w", stderr);
      (void)e;
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    std::_Exit(127);
  }
  int status = 0;
  struct rusage ru {};
  ::wait4(pid, &status, 0, &ru);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != status_wanted) std::fprintf(stderr, "%s failed\n", argv[0].c_str());
  if (capture) {
    out->clear();
    std::rewind(capture);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, capture)) > 0;) out->append(buf, n);
    std::fclose(capture);
  }
  auto seconds_of = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  return {ru.ru_maxrss, secs, seconds_of(ru.ru_utime) + seconds_of(ru.ru_stime)};
}

}  // namespace korvane::bench
