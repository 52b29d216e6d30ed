#include "core/parallel_for.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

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
  explicit Helpers(std::size_t threads) : threads_(threads) {
    for (std::size_t i = 0; i < threads; ++i) std::thread([this] { loop(); }).detach();
  }

  // Wakes as many helpers as the batch has indices besides the caller's first.
  void offer(const std::shared_ptr<Batch>& batch) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(batch);
    }
    for (std::size_t i = 1; i < batch->count && i <= threads_; ++i) wake_.notify_one();
  }

  void withdraw(const Batch* batch) {
    std::lock_guard lock(mutex_);
    std::erase_if(queue_, [&](const std::shared_ptr<Batch>& b) { return b.get() == batch; });
  }

 private:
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

}  // namespace

std::size_t parallel_slots() { return hardware_threads(); }

void parallel_for(std::size_t count, const std::function<void(std::size_t, std::size_t)>& fn) {
  if (count == 0) return;
  auto batch = std::make_shared<Batch>();
  batch->fn = &fn;
  batch->count = count;
  const bool shared = count > 1 && hardware_threads() > 1;
  if (shared) helpers().offer(batch);
  batch->work(0);
  if (shared) {
    helpers().withdraw(batch.get());
    for (std::size_t done; (done = batch->finished.load(std::memory_order_acquire)) < count;)
      batch->finished.wait(done, std::memory_order_acquire);
  }
  if (batch->error) std::rethrow_exception(batch->error);
}

}  // namespace korvane
