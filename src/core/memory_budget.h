// How much memory a buffer of file data may take: the memory the system has available and what
// the process's address-space and data limits leave it, read from /proc and the resource limits,
// and the check that every reader makes before it allocates on a size taken from a file.
// Failures read "{strerror text} (os error {errno})".
#pragma once

#include <cstdint>

#include "core/result.h"

namespace korvane {

// The most bytes one buffer of file data may take: the memory the system has available and what
// the process's address-space and data limits leave it, whichever is least.
std::uint64_t memory_budget();
// Fails with the os error EFBIG ("File too large") when a buffer of `bytes` does not fit in
// memory_budget(). Every reader asks this before it allocates on a size taken from a file.
Result<void> check_fits_in_memory(std::uint64_t bytes);
// For tests: memory_budget() is `bytes` while this lives.
class ScopedMemoryBudget {
 public:
  explicit ScopedMemoryBudget(std::uint64_t bytes);
  ~ScopedMemoryBudget();
  ScopedMemoryBudget(const ScopedMemoryBudget&) = delete;
  ScopedMemoryBudget& operator=(const ScopedMemoryBudget&) = delete;
};

}  // namespace korvane
