// Large buffers written once from end to end (a reply, a pass's values) backed by huge pages
// where the system offers them, so that their first writing takes a few page faults instead of
// one per 4 KiB.
#pragma once

#include <cstddef>

namespace korvane {

// Buffers of at least this size are worth the advice.
inline constexpr std::size_t kHugePageRoom = std::size_t{8} << 20;

// Advises the 2 MiB-aligned part of [data, data + bytes), not yet touched, to be backed by huge
// pages. Advice only: nothing changes where the system declines it.
void advise_huge_pages(void* data, std::size_t bytes);

}  // namespace korvane
