// Large buffers written once from end to end (a reply, a pass's batches and values) backed by
// huge pages where the system offers them, so that their first writing takes a few page faults
// instead of one per 4 KiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace korvane {

// Buffers of at least this size are worth the advice.
inline constexpr std::size_t kHugePageRoom = std::size_t{8} << 20;

// Advises the 2 MiB-aligned part of [data, data + bytes), not yet touched, to be backed by huge
// pages. Advice only: nothing changes where the system declines it.
void advise_huge_pages(void* data, std::size_t bytes);

struct FreeRoom {
  void operator()(void* p) const noexcept { std::free(p); }
};

// `bytes` of room, not filled: from a 2 MiB boundary and in whole 2 MiB pages, advised onto huge
// pages, when it takes at least one such page; else an ordinary allocation. Throws
// std::bad_alloc when there is no memory for it.
void* allocate_room(std::size_t bytes);

// Room for `count` values of T, not filled (allocate_room).
template <typename T>
std::unique_ptr<T[], FreeRoom> room_for(std::size_t count) {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
  if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
  return std::unique_ptr<T[], FreeRoom>(static_cast<T*>(allocate_room(count * sizeof(T))));
}

}  // namespace korvane
