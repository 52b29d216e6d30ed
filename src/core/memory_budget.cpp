/*
 * Computes the most bytes one buffer may take and refuses sizes above that. memory_budget() starts
 * from half the range of size_t and only ever lowers it, by available memory and then by what the
 * process limits leave, so a source that cannot be read simply does not lower it. Nothing is
 * cached or reserved: each answer is a snapshot. A non-zero g_budget_override replaces the whole
 * calculation.
 */
#include "core/memory_budget.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/os_error.h"

namespace korvane {

namespace {

std::atomic<std::uint64_t> g_budget_override{0};  // 0: none

// Below this, a buffer is taken as fitting without asking the system.
constexpr std::uint64_t kAlwaysFits = std::uint64_t{16} << 20;

// Reads a small file of the proc file system whole.
std::string read_proc_file(const char* path) {
  std::string text;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  for (;;) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    // An error ends the read like end of file, keeping what came before. The size is tested before
    // appending, so the text can pass 65536 by up to one buffer.
    if (r <= 0 || text.size() > 65536) break;
    text.append(buf, static_cast<std::size_t>(r));
  }
  ::close(fd);
  return text;
}

// The number after "KEY:" in /proc/meminfo, in bytes.
std::optional<std::uint64_t> meminfo_bytes(std::string_view text, std::string_view key) {
  for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    // The key must fill the whole name: "Cached" inside "SwapCached:" is passed over.
    if ((at != 0 && text[at - 1] != '\n') || text.substr(at + key.size(), 1) != ":") continue;
    // strtoull stops at no view boundary, so `text` must view a NUL-terminated string, as the
    // caller's std::string is.
    const char* p = text.data() + at + key.size() + 1;
    while (*p == ' ') ++p;
    char* end = nullptr;
    const unsigned long long kib = std::strtoull(p, &end, 10);
    if (end == p) return std::nullopt;
    return static_cast<std::uint64_t>(kib) * 1024;
  }
  return std::nullopt;
}

// What the limit `resource` leaves when `used` bytes already count against it.
std::uint64_t limit_left(int resource, std::uint64_t used) {
  rlimit limit{};
  // The largest value leaves the caller's std::min unchanged.
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  const auto cap = static_cast<std::uint64_t>(limit.rlim_cur);
  // Usage can exceed a limit lowered later; the unsigned subtraction would then wrap to a huge
  // allowance.
  return cap > used ? cap - used : 0;
}

}  // namespace

std::uint64_t memory_budget() {
  if (const std::uint64_t o = g_budget_override.load()) return o;
  std::uint64_t budget = std::numeric_limits<std::size_t>::max() / 2;
  const std::string meminfo = read_proc_file("/proc/meminfo");
  if (const auto available = meminfo_bytes(meminfo, "MemAvailable")) {
    budget = std::min(budget, *available + meminfo_bytes(meminfo, "SwapFree").value_or(0));
  } else if (const long pages = ::sysconf(_SC_PHYS_PAGES); pages > 0) {
    budget = std::min(budget, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
  }
  // /proc/self/statm: the mapped size, then resident, shared, text, lib and data (with stack), in pages.
  const std::string statm = read_proc_file("/proc/self/statm");
  unsigned long long pages[6] = {};
  // Unless all six fields parse, neither limit is applied.
  if (std::sscanf(statm.c_str(), "%llu %llu %llu %llu %llu %llu", &pages[0], &pages[1], &pages[2], &pages[3], &pages[4],
                  &pages[5]) == 6) {
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    budget = std::min(budget, limit_left(RLIMIT_AS, pages[0] * page));
    budget = std::min(budget, limit_left(RLIMIT_DATA, pages[5] * page));
  }
  return budget;
}

Result<void> check_fits_in_memory(std::uint64_t bytes) {
  // An override skips this shortcut, so tests can make even tiny buffers fail.
  if (g_budget_override.load() == 0 && bytes <= kAlwaysFits) return {};
  if (bytes > memory_budget()) return fail(os_error_text(EFBIG));
  return {};
}

// 0 means no override, so a budget of 0 is stored as 1.
ScopedMemoryBudget::ScopedMemoryBudget(std::uint64_t bytes) { g_budget_override = bytes ? bytes : 1; }
ScopedMemoryBudget::~ScopedMemoryBudget() { g_budget_override = 0; }

}  // namespace korvane
