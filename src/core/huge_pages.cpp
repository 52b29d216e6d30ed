/*
 * Serves small requests from malloc and larger ones from whole, aligned huge pages, both released
 * with std::free.
 */
#include "core/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace korvane {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

void advise_huge_pages(void* data, std::size_t bytes) {
  // Rounds inward: 5 MiB starting at 1 MiB advises only 2 to 6 MiB.
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~std::uintptr_t{kHugePage - 1};
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void* allocate_room(std::size_t bytes) {
  if (bytes < kHugePage) {
    // malloc(0) may return null, which would look like exhaustion.
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
    throw std::bad_alloc();
  }
  // Keeps the rounding below from wrapping to a small size.
  if (bytes > SIZE_MAX - kHugePage) throw std::bad_alloc();
  const std::size_t whole = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  void* p = std::aligned_alloc(kHugePage, whole);
  if (!p) throw std::bad_alloc();
  advise_huge_pages(p, whole);
  return p;
}

}  // namespace korvane
