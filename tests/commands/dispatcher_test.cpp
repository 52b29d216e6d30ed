// The failure texts of recording jobs that fail unexpectedly or are dropped by the pool.
#include "commands/dispatcher.h"

#include <condition_variable>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace korvane::commands {
namespace {

struct Captured final : Responder {
  std::mutex m;
  std::condition_variable cv;
  std::optional<std::pair<bool, std::string>> reply;
  void resolve(std::string json) override { set(true, std::move(json)); }
  void reject(std::string message) override { set(false, std::move(message)); }
  void set(bool ok, std::string text) {
    std::lock_guard l(m);
    reply.emplace(ok, std::move(text));
    cv.notify_all();
  }
  std::pair<bool, std::string> wait() {
    std::unique_lock l(m);
    cv.wait(l, [&] { return reply.has_value(); });
    return *reply;
  }
};

std::pair<bool, std::string> run(Job job, std::uint64_t task = 7) {
  auto r = std::make_shared<Captured>();
  run_job(WorkerPool::shared(), task, "RPM worker: ", std::move(job), r);
  return r->wait();
}

TEST(Dispatcher, JobOutcomesAndFailureTexts) {
  EXPECT_EQ(run(Job([]() -> Result<std::string> { return std::string("{\"a\":1}"); })),
            (std::pair<bool, std::string>{true, "{\"a\":1}"}));
  EXPECT_EQ(run(Job([]() -> Result<std::string> { return fail("Tacho read: boom"); })),
            (std::pair<bool, std::string>{false, "Tacho read: boom"}));
  EXPECT_EQ(run(Job([]() -> Result<std::string> { throw std::runtime_error("bad \"x\"\n"); })),
            (std::pair<bool, std::string>{false, "RPM worker: task 7 panicked with message \"bad \\\"x\\\"\\n\""}));
  EXPECT_EQ(run(Job([]() -> Result<std::string> { throw 42; }), 8),
            (std::pair<bool, std::string>{false, "RPM worker: task 8 panicked"}));
}

TEST(Dispatcher, JobStateEndsBeforeTheReply) {
  // Whatever the job owns (a registration, say) is gone by the time the reply is sent.
  auto owned = std::make_shared<int>(1);
  std::weak_ptr<int> watch = owned;
  struct Watching final : Responder {
    std::weak_ptr<int> w;
    bool expired_at_reply = false;
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    void resolve(std::string) override { finish(); }
    void reject(std::string) override { finish(); }
    void finish() {
      std::lock_guard l(m);
      expired_at_reply = w.expired();
      done = true;
      cv.notify_all();
    }
  };
  auto r = std::make_shared<Watching>();
  r->w = watch;
  run_job(WorkerPool::shared(), 9, "Statistics worker: ",
          Job([o = std::move(owned)]() -> Result<std::string> { throw std::runtime_error("x"); }), r);
  std::unique_lock l(r->m);
  r->cv.wait(l, [&] { return r->done; });
  EXPECT_TRUE(r->expired_at_reply);
}

TEST(Dispatcher, DroppedJobIsCancelled) {
  auto pool = std::make_unique<WorkerPool>(1);
  std::mutex m;
  std::condition_variable cv;
  bool release = false, started = false;
  pool->submit({[&] {
                  std::unique_lock l(m);
                  started = true;
                  cv.notify_all();
                  cv.wait(l, [&] { return release; });
                },
                {}});
  {
    std::unique_lock l(m);
    cv.wait(l, [&] { return started; });
  }
  auto r = std::make_shared<Captured>();
  run_job(*pool, 11, "ASA worker: ", Job([]() -> Result<std::string> { return std::string("null"); }), r);
  std::thread closer([&] { pool.reset(); });  // drops the queued job, then waits for the running one
  EXPECT_EQ(r->wait(), (std::pair<bool, std::string>{false, "ASA worker: task 11 was cancelled"}));
  {
    std::lock_guard l(m);
    release = true;
    cv.notify_all();
  }
  closer.join();
}

}  // namespace
}  // namespace korvane::commands
