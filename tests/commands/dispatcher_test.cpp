/*
 * Checks how a request becomes a reply, from the lookup of the command name and the reading of its
 * arguments to the run of the command or job. The first tests go through Invoker; later ones call
 * run_job and run_sync directly with a Responder that keeps the reply. Whole reply texts are
 * compared, so a change of wording in an error, panic or cancellation message shows up here.
 */
#include "commands/dispatcher.h"

#include <condition_variable>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "fixtures/invoke.h"

namespace korvane::commands {
namespace {

using testing::err;
using testing::Invoker;
using testing::ok;
using testing::Reply;

TEST(Dispatcher, RequestsAndReplies) {
  struct Case {
    const char* command;
    const char* args;
    Reply reply;
  };
  // Names match exactly: a capital letter or a trailing blank is enough for "not found", and the
  // message repeats the name as given. get_startup_file_path needs no argument, so even the
  // cut-off body {"k": gets its null. The rows with /nonexistent-dir expect an error about bytes,
  // not about the folder, so arguments are checked before the file is written; 256 is one above
  // the largest u8.
  const Case cases[] = {
      {"Read_rucd", "{}", err("Command Read_rucd not found")},
      {"read_rucd ", "{}", err("Command read_rucd  not found")},
      {"x", "{}", err("Command x not found")},
      {"get_startup_file_path", "{}", ok("null")},
      {"get_startup_file_path", "[1,2]", ok("null")},
      {"get_startup_file_path", "{\"k\":", ok("null")},
      {"save_chart_image", "{}",
       err("invalid args `filePath` for command `save_chart_image`: command save_chart_image missing required key "
           "filePath")},
      // Only the first bad argument is reported.
      {"save_chart_image", R"({"filePath":1,"bytes":{}})",
       err("invalid args `filePath` for command `save_chart_image`: invalid type: integer `1`, expected a string")},
      {"save_recorder_csv", R"({"filePath":"/nonexistent-dir/x.csv","bytes":{}})",
       err("invalid args `bytes` for command `save_recorder_csv`: invalid type: map, expected a sequence")},
      {"save_frequency_analysis_report", R"({"filePath":"/nonexistent-dir/x.pdf","bytes":[1,256]})",
       err("invalid args `bytes` for command `save_frequency_analysis_report`: invalid value: integer `256`, expected "
           "u8")},
  };
  Invoker invoker;
  // Several rows share a command name, so the arguments are printed as well to identify the
  // failing row.
  for (const auto& c : cases) EXPECT_EQ(invoker.invoke(c.command, c.args), c.reply) << c.command << " " << c.args;
}

TEST(Dispatcher, BytesPayloadIsRefusedByKey) {
  Invoker invoker;
  // The true marks the body as a bytes payload, which has no keys to look up, so the first key
  // asked for is refused.
  EXPECT_EQ(invoker.invoke("save_chart_image", "", true),
            err("invalid args `filePath` for command `save_chart_image`: command save_chart_image expected a value "
                "for key filePath but the IPC call used a bytes payload"));
}

TEST(Dispatcher, StartupFileIsReturnedOnEveryCall) {
  Invoker invoker(std::string("/data/run 1.fft"));
  // Reading the path does not use it up. The inner quotes belong to the expected text because a
  // reply holds JSON.
  EXPECT_EQ(invoker.invoke("get_startup_file_path"), ok("\"/data/run 1.fft\""));
  EXPECT_EQ(invoker.invoke("get_startup_file_path", "{\"any\":1}"), ok("\"/data/run 1.fft\""));
}

TEST(Dispatcher, TableNamesAreUniqueAndOfKnownLengths) {
  // The loop variable has to be a reference: find_command is compared by address with the table's
  // own entry. With two entries of one name, at least one of them would fail this check.
  for (const CommandEntry& e : command_table()) {
    EXPECT_EQ(find_command(e.name), &e) << e.name;
    EXPECT_TRUE(e.sync || e.async) << e.name;
    // A new command whose name is shorter than 9 or longer than 30 characters fails here until the
    // bounds are changed.
    EXPECT_GE(e.name.size(), 9u);
    EXPECT_LE(e.name.size(), 30u);
  }
}

// A responder that records the reply of a job.
class Capture final : public Responder {
 public:
  void resolve(std::string json) override { set(ok(std::move(json))); }
  void reject(std::string message) override { set(err(std::move(message))); }
  // Blocks until a reply has been set. Because done_ is tested under the lock, a reply that
  // arrives before the call is not missed and a spurious wake-up does not end the wait. There is
  // no timeout, so a job that never replies hangs the test.
  Reply wait() {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return done_; });
    return reply_;
  }

 private:
  // Notifying while m_ is held keeps the waiter from returning, and perhaps destroying cv_, while
  // notify_all is still running.
  void set(Reply r) {
    std::lock_guard l(m_);
    reply_ = std::move(r);
    done_ = true;
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  Reply reply_;
};

TEST(Dispatcher, JobOutcomesBecomeReplies) {
  WorkerPool pool(2);
  struct Case {
    std::function<Result<std::string>()> job;
    Reply reply;
  };
  // A job can return a value, return an error, throw a std::exception or throw something else. A
  // returned error is passed on as it is, whereas a throw gets the prefix and the task number.
  // Quotes inside what() come out escaped, and the thrown 7 has no message to add.
  const Case cases[] = {
      {[] { return Result<std::string>(std::string("[1]")); }, ok("[1]")},
      {[] { return Result<std::string>(fail("Statistics cancelled")); }, err("Statistics cancelled")},
      {[]() -> Result<std::string> { throw std::runtime_error("index \"3\" out of range"); },
       err("RPM worker: task 41 panicked with message \"index \\\"3\\\" out of range\"")},
      {[]() -> Result<std::string> { throw 7; }, err("RPM worker: task 41 panicked")},
  };
  for (const auto& c : cases) {
    // Each case needs a new capture: done_ is never reset, so a reused one would hand back the
    // previous reply at once.
    auto capture = std::make_shared<Capture>();
    run_job(pool, 41, "RPM worker: ", Job(c.job), capture);
    EXPECT_EQ(capture->wait(), c.reply);
  }
}

TEST(Dispatcher, SyncCommandThatThrowsRepliesAndTheProcessGoesOn) {
  struct Case {
    SyncCommand command;
    Reply reply;
  };
  const Case cases[] = {
      {[](Args& a, CommandContext&) -> Result<std::string> { return a.text("filePath"); }, ok("a.rec")},
      {[](Args&, CommandContext&) -> Result<std::string> { throw std::bad_alloc(); },
       err("command read_ci_record panicked with message \"std::bad_alloc\"")},
      {[](Args&, CommandContext&) -> Result<std::string> { throw 7; }, err("command read_ci_record panicked")},
  };
  const StartupFileState startup;
  for (const auto& c : cases) {
    // The entry is built by hand so that a real command name can be paired with a body that
    // throws; that name then appears in the panic message.
    const CommandEntry entry{"read_ci_record", c.command};
    Request request;
    request.command = "read_ci_record";
    request.body = R"({"filePath":"a.rec"})";
    Capture capture;
    run_sync(entry, request, startup, capture);
    EXPECT_EQ(capture.wait(), c.reply);
  }
}

TEST(Dispatcher, DroppedJobIsReportedCancelled) {
  // The only worker is held up on this mutex by job 1, so job 2 stays in the queue. The gate has
  // to be locked before job 1 is submitted, or that job could finish early and let job 2 run to
  // its normal null.
  std::mutex gate;
  gate.lock();
  auto pool = std::make_unique<WorkerPool>(1);
  auto blocker = std::make_shared<Capture>();
  run_job(*pool, 1, "", Job([&]() -> Result<std::string> {
    std::lock_guard l(gate);
    return std::string("null");
  }),
          blocker);
  auto capture = std::make_shared<Capture>();
  run_job(*pool, 2, "ASA worker: ", Job([] { return Result<std::string>(std::string("null")); }), capture);
  // Tearing the pool down drops the queued job before it waits for the running one.
  std::thread teardown([&] { pool.reset(); });
  EXPECT_EQ(capture->wait(), err("ASA worker: task 2 was cancelled"));
  // Only now may job 1 end, since the cancelled reply had to arrive while it was still running.
  // Joining before the unlock would hang, because pool.reset() waits for job 1. The unlock belongs
  // on this thread, the one that locked the mutex.
  gate.unlock();
  teardown.join();
}

TEST(Dispatcher, JobStateEndsBeforeTheReply) {
  // Whatever the job owns (a registration, say) is gone by the time the reply is sent.
  auto owned = std::make_shared<int>(1);
  // The weak pointer does not keep the int alive. Once owned has moved into the job's lambda,
  // expired() turns true only when the job's state is destroyed.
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
      // Sampled at the moment of the reply; a check made after the wait could pass even if the job
      // were destroyed later than its reply.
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

}  // namespace
}  // namespace korvane::commands
