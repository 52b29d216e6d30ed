// Work shared out over the machine's cores: `parallel_for` calls a function for every index of a
// range, on the calling thread and on the helper threads of one process-wide set, and returns
// when every call has returned. The caller always takes part, so a call made while every helper
// is busy (with other jobs' work, or with the enclosing call of a nested one) still finishes, on
// the caller alone if need be: no call ever waits for work queued behind itself.
// `parallel_write_in_order` writes one long text so: its chunks side by side, put in order.
#pragma once

#include <cstddef>
#include <functional>

namespace korvane {

// The most threads that one call uses: the cores the process may run on (its CPU affinity when
// it starts), at least 1.
std::size_t parallel_slots();

// Starts the helper threads now, without waiting for them, where they are not up yet: work that
// will soon be shared out finds them ready. The first parallel_for starts them otherwise.
void start_parallel_helpers();

// Calls fn(index, slot) once for every index in [0, count), in any order and side by side.
// `slot` (below parallel_slots()) tells apart the threads of this one call, so scratch space kept
// per slot needs no lock. When calls throw, the exception of the lowest index is rethrown once
// every call has ended.
void parallel_for(std::size_t count, const std::function<void(std::size_t index, std::size_t slot)>& fn);
// The same, with `caller_first` run on the calling thread before it takes up any index: work of
// its own beside the call's, which the helpers begin on meanwhile. An exception from it is
// rethrown once every call has ended, before any of theirs.
void parallel_for(std::size_t count, const std::function<void(std::size_t index, std::size_t slot)>& fn,
                  const std::function<void()>& caller_first);

// Chunks of text formatted side by side (parallel_for) and put one after another, in index
// order, into [out, out_limit); returns the length of the whole. Chunk k, at most `chunk_bytes`,
// is written by write(k, at, limit), which returns its end. A chunk whose place is known when its
// thread starts it (every chunk before it has its length) is written straight into its place; one
// that runs ahead goes into a buffer of a small pool, and whichever thread gives it its place, its
// own or the one that finishes the chunk before it, copies it there. So no thread waits for
// another one, which may have been preempted, unless every buffer of the pool is ahead of a late
// chunk; and the copies, with the first touches of the text's pages, are spread over the threads.
std::size_t parallel_write_in_order(std::size_t chunks, std::size_t chunk_bytes, char* out, char* out_limit,
                                    const std::function<char*(std::size_t index, char* at, char* limit)>& write);

}  // namespace korvane
