/*
 * Runs queued work on detached threads. submit wakes an idle worker or starts a new one if the
 * limit allows, and each worker loops until the pool stops or it has idled out. mutex_ guards the
 * queue and the counters, and is released while callbacks run.
 */
#include "commands/worker_pool.h"

#include <chrono>
#include <thread>

namespace korvane::commands {

namespace {
constexpr auto kIdleTimeout = std::chrono::seconds(10);
}

WorkerPool::WorkerPool(std::size_t max_threads) : max_threads_(max_threads ? max_threads : 1) {}

WorkerPool::~WorkerPool() {
  std::deque<Work> dropped;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
    wake_.notify_all();
  }
  for (auto& w : dropped)
    if (w.dropped) w.dropped();
  std::unique_lock lock(mutex_);
  all_done_.wait(lock, [&] { return threads_ == 0; });
}

WorkerPool& WorkerPool::shared() {
  static WorkerPool* pool = new WorkerPool();  // lives until the process ends
  return *pool;
}

void WorkerPool::submit(Work work) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    if (work.dropped) work.dropped();
    return;
  }
  queue_.push_back(std::move(work));
  // Woken workers stay counted in idle_ until they retake the lock: with one idle, a second quick
  // submit sees two queued and starts another thread.
  if (idle_ >= queue_.size()) {
    wake_.notify_one();
    return;
  }
  if (threads_ < max_threads_) {
    ++threads_;
    std::thread(&WorkerPool::worker_loop, this).detach();
  }
}

void WorkerPool::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (queue_.empty() && !stopping_) {
      ++idle_;
      const bool woke = wake_.wait_for(lock, kIdleTimeout, [&] { return !queue_.empty() || stopping_; });
      --idle_;
      if (!woke) break;
    }
    if (queue_.empty() || stopping_) break;
    Work work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work.run();
    // Frees the callbacks' captures while the lock is not held.
    work = Work{};
    lock.lock();
  }
  --threads_;
  if (threads_ == 0) all_done_.notify_all();
}

}  // namespace korvane::commands
