// Work shared out over the machine's cores: `parallel_for` calls a function for every index of a
// range, on the calling thread and on the helper threads of one process-wide set, and returns
// when every call has returned. The caller always takes part, so a call made while every helper
// is busy (with other jobs' work, or with the enclosing call of a nested one) still finishes, on
// the caller alone if need be: no call ever waits for work queued behind itself.
#pragma once

#include <cstddef>
#include <functional>

namespace korvane {

// The most threads that one call uses: the cores the process may run on (its CPU affinity when
// it starts), at least 1.
std::size_t parallel_slots();

// Calls fn(index, slot) once for every index in [0, count), in any order and side by side.
// `slot` (below parallel_slots()) tells apart the threads of this one call, so scratch space kept
// per slot needs no lock. When calls throw, the exception of the lowest index is rethrown once
// every call has ended.
void parallel_for(std::size_t count, const std::function<void(std::size_t index, std::size_t slot)>& fn);

}  // namespace korvane
