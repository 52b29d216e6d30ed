#include "core/parallel_for.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/huge_pages.h"

namespace korvane {
namespace {

// One parallel_for call: its indices are claimed one at a time by whoever takes part.
struct Batch {
  const std::function<void(std::size_t, std::size_t)>* fn = nullptr;
  std::size_t count = 0;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> finished{0};
  std::atomic<std::size_t> slots{1};  // slot 0 is the caller's
  std::mutex error_mutex;
  std::exception_ptr error;
  std::size_t error_index = 0;

  // Runs indices until none is left.
  void work(std::size_t slot) {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
      try {
        (*fn)(i, slot);
      } catch (...) {
        std::lock_guard lock(error_mutex);
        if (!error || i < error_index) {
          error = std::current_exception();
          error_index = i;
        }
      }
      if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == count) finished.notify_all();
    }
  }
};

// The helper threads, started on first use and kept for the life of the process. Each helper
// joins the oldest batch that still has unclaimed indices.
class Helpers {
 public:
  // The first helper starts two more, each of them two more, and so on: the thread that asked
  // goes on at once, and the set is up in a few thread starts' time, not in one per helper. A
  // helper that cannot be started leaves the set smaller, which every call still finishes with.
  explicit Helpers(std::size_t threads) : threads_(threads) { start(0); }

  // Wakes `wanted` helpers at most.
  void offer(const std::shared_ptr<Batch>& batch, std::size_t wanted) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(batch);
    }
    for (std::size_t i = 0; i < wanted && i < threads_; ++i) wake_.notify_one();
  }

  void withdraw(const Batch* batch) {
    std::lock_guard lock(mutex_);
    std::erase_if(queue_, [&](const std::shared_ptr<Batch>& b) { return b.get() == batch; });
  }

 private:
  void start(std::size_t index) {
    if (index >= threads_) return;
    try {
      std::thread([this, index] {
        start(2 * index + 1);
        start(2 * index + 2);
        loop();
      }).detach();
    } catch (...) {
    }
  }

  void loop() {
    for (;;) {
      std::shared_ptr<Batch> batch;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return !queue_.empty(); });
        batch = queue_.front();
        if (batch->next.load(std::memory_order_relaxed) >= batch->count) {
          queue_.pop_front();
          continue;
        }
      }
      // A helper takes part in a batch at most once (it withdraws the batch before it looks for
      // more), so the slots of one batch never exceed the helpers plus the caller.
      const std::size_t slot = batch->slots.fetch_add(1, std::memory_order_relaxed);
      batch->work(slot);
      withdraw(batch.get());
    }
  }

  std::size_t threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Batch>> queue_;
};

// The cores this process may run on (its CPU affinity, which a container or `taskset` narrows),
// else the machine's hardware threads; at least 1.
std::size_t hardware_threads() {
  static const std::size_t n = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max<std::size_t>(1, CPU_COUNT(&set));
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
  }();
  return n;
}

Helpers& helpers() {
  static Helpers* h = new Helpers(hardware_threads() - 1);  // lives until the process ends
  return *h;
}

using ChunkWriter = std::function<char*(std::size_t, char*, char*)>;

// Buffers for chunks that run ahead, per thread that may take part.
constexpr std::size_t kBuffersPerSlot = 3;

// The chunks of one parallel_write_in_order call, their places, and the pool of buffers for those
// that run ahead.
class OrderedChunks {
 public:
  OrderedChunks(std::size_t chunks, std::size_t chunk_bytes, std::size_t buffers)
      : chunk_bytes_(chunk_bytes),
        chunks_(chunks),
        pool_(std::make_unique_for_overwrite<char[]>(buffers * chunk_bytes)) {
    advise_huge_pages(pool_.get(), buffers * chunk_bytes);
    for (std::size_t b = 0; b < buffers; ++b) free_.push_back(pool_.get() + b * chunk_bytes);
  }

  // Chunk k, at most chunk_bytes written by `format(k, at, limit)` (returning its end), into
  // `out`, whose room ends at `out_limit`.
  void write(std::size_t k, char* out, char* out_limit, const ChunkWriter& format) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !free_.empty() || placed_ == k; });
    Chunk& chunk = chunks_[k];
    const bool direct = placed_ == k;
    char* const at = direct ? out + end_ : free_.back();
    if (!direct) free_.pop_back();
    lock.unlock();
    const std::size_t length = static_cast<std::size_t>(
        format(k, at, direct ? std::min(at + chunk_bytes_, out_limit) : at + chunk_bytes_) - at);
    lock.lock();
    chunk.length = length;
    if (direct) {
      end_ += length;
      ++placed_;
    } else {
      chunk.text = at;
    }
    // Places for every chunk ready next, copied by this thread.
    const std::size_t from = placed_;
    while (placed_ < chunks_.size() && chunks_[placed_].text) {
      chunks_[placed_].place = out + end_;
      end_ += chunks_[placed_].length;
      ++placed_;
    }
    const std::size_t to = placed_;
    if (from == to) {
      if (direct) changed_.notify_all();
      return;
    }
    lock.unlock();
    for (std::size_t j = from; j < to; ++j) std::memcpy(chunks_[j].place, chunks_[j].text, chunks_[j].length);
    lock.lock();
    for (std::size_t j = from; j < to; ++j) free_.push_back(chunks_[j].text);
    changed_.notify_all();
  }

  // The length of the chunks placed (all of them once every write has returned).
  std::size_t end() {
    std::lock_guard lock(mutex_);
    return end_;
  }

 private:
  struct Chunk {
    char* text = nullptr;  // in a pool buffer, when it ran ahead
    std::size_t length = 0;
    char* place = nullptr;
  };

  std::size_t chunk_bytes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t placed_ = 0;  // chunks with their place; the next one begins at end_
  std::size_t end_ = 0;
  std::vector<Chunk> chunks_;
  std::unique_ptr<char[]> pool_;
  std::vector<char*> free_;
};

}  // namespace

std::size_t parallel_slots() { return hardware_threads(); }

void start_parallel_helpers() {
  if (hardware_threads() > 1) helpers();
}

void parallel_for(std::size_t count, const std::function<void(std::size_t, std::size_t)>& fn) {
  parallel_for(count, fn, {});
}

void parallel_for(std::size_t count, const std::function<void(std::size_t, std::size_t)>& fn,
                  const std::function<void()>& caller_first) {
  auto batch = std::make_shared<Batch>();
  batch->fn = &fn;
  batch->count = count;
  // As many helpers as there are indices besides the caller's first, or every index while the
  // caller is busy with its own work first.
  const std::size_t wanted = caller_first ? count : count - std::min<std::size_t>(count, 1);
  const bool shared = wanted > 0 && hardware_threads() > 1;
  if (shared) helpers().offer(batch, wanted);
  std::exception_ptr first_error;
  if (caller_first) {
    try {
      caller_first();
    } catch (...) {
      first_error = std::current_exception();
    }
  }
  if (count == 0) {
    if (first_error) std::rethrow_exception(first_error);
    return;
  }
  batch->work(0);
  if (shared) {
    helpers().withdraw(batch.get());
    for (std::size_t done; (done = batch->finished.load(std::memory_order_acquire)) < count;)
      batch->finished.wait(done, std::memory_order_acquire);
  }
  if (first_error) std::rethrow_exception(first_error);
  if (batch->error) std::rethrow_exception(batch->error);
}

std::size_t parallel_write_in_order(std::size_t chunks, std::size_t chunk_bytes, char* out, char* out_limit,
                                    const ChunkWriter& write) {
  OrderedChunks ordered(chunks, chunk_bytes, kBuffersPerSlot * parallel_slots());
  parallel_for(chunks, [&](std::size_t k, std::size_t) { ordered.write(k, out, out_limit, write); });
  return ordered.end();
}

}  // namespace korvane
