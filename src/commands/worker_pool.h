// The blocking worker pool on which the recording commands' jobs run. Threads are started on
// demand up to a limit, so a long job never holds up another; idle threads end after a while.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace korvane::commands {

class WorkerPool {
 public:
  struct Work {
    std::function<void()> run;      // runs on a pool thread
    std::function<void()> dropped;  // runs instead when the pool drops the work before it ran
  };

  explicit WorkerPool(std::size_t max_threads = 512);
  // Drops the work not yet started (calling `dropped`) and waits for the running work.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(Work work);

  // The process-wide pool, started on first use and never torn down.
  static WorkerPool& shared();

 private:
  void worker_loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable all_done_;
  std::deque<Work> queue_;
  std::size_t max_threads_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace korvane::commands
