// The recorder commands through the dispatcher: argument decoding, replies, progress messages,
// and the registration and cancellation of statistics jobs.
#include "commands/recorder_commands.h"

#include <atomic>
#include <condition_variable>
#include <set>

#include <gtest/gtest.h>

#include "fixtures/invoke.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wav_writer.h"
#include "recorder/block_statistics.h"
#include "recorder/tacho_processing.h"
#include "recorder/wav_probe.h"
#include "recorder/wav_reader.h"

namespace korvane::commands {
namespace {

using testing::err;
using testing::json_text;
using testing::ok;
using testing::Reply;

// Writes the recording to a temporary folder and keeps its path twice: plain for direct calls, and
// as a JSON string, quotes included, for request arguments. The constructor builds `path` from
// `dir` and `quoted` from `path`, so the three must stay declared in this order.
struct RecordingFile {
  testing::TempDir dir;
  std::string path;
  std::string quoted;
  RecordingFile() : path(dir.write("rec.wav", recording().bytes())), quoted(json_text(path)) {}
  // Two sines of `amplitude` and a tachometer.
  static testing::Recording recording(double amplitude = 1.0) {
    // The block counts below rest on this length: blocks of 1024 that step by 1024 give 2, blocks
    // of 512 that step by 512 give 4, and a block of 4096 does not fit.
    constexpr std::size_t kFrames = 2048;
    testing::Recording r;
    r.channels = {testing::sine(kFrames, 25600.0, 100.0, amplitude), testing::sine(kFrames, 25600.0, 200.0, amplitude)};
    r.tacho = testing::tacho_pulses(kFrames, testing::regular_positions(kFrames, 1.0, 256.0));
    return r;
  }
};

TEST(RecorderCommands, ProbeAndBlock) {
  RecordingFile f;
  testing::Invoker inv;
  // Expected replies come from calling the recorder functions directly, so the test covers the
  // decoding of arguments and the encoding of replies, not the measured values themselves.
  const auto probe = recorder::probe_wav_file(f.path);
  ASSERT_TRUE(probe.ok());
  EXPECT_EQ(inv.invoke("recorder_probe_wav", "{\"filePath\":" + f.quoted + "}"), ok(recorder::wav_probe_json(*probe)));

  const auto block = recorder::read_wav_block(f.path, *probe, 5, 3, std::nullopt, true);
  ASSERT_TRUE(block.ok());
  const std::string args = "{\"filePath\":" + f.quoted + ",\"startFrame\":5,\"frameCount\":3,\"includeTacho\":true";
  EXPECT_EQ(inv.invoke("recorder_read_wav_block", args + "}"), ok(recorder::wav_block_json(*block)));
  // A null selection means the same as a missing key; an empty list, tried below, selects no
  // channel and fails once the tachometer is off too.
  EXPECT_EQ(inv.invoke("recorder_read_wav_block", args + ",\"selectedChannels\":null}"),
            ok(recorder::wav_block_json(*block)));
  const std::string no_tacho =
      "{\"filePath\":" + f.quoted + ",\"startFrame\":0,\"frameCount\":3,\"includeTacho\":false";
  EXPECT_EQ(inv.invoke("recorder_read_wav_block", no_tacho + ",\"selectedChannels\":[]}"),
            err("No data or tachometer channels selected"));

  struct Case {
    std::string args;
    std::string message;
  };
  const std::string w = "invalid args `";
  // All but the last fail while arguments are decoded. `10.0` is refused though its value is
  // whole, and 70000 is above the u16 limit of 65535. Where several arguments are wrong, as with
  // `filePath` 5 beside `startFrame` "x" and no `frameCount`, the reply names `filePath` alone.
  // The last case asks for 0 frames as well, yet reports the file that cannot be opened.
  const Case cases[] = {
      {"{\"filePath\":" + f.quoted + ",\"startFrame\":0,\"includeTacho\":true}",
       w + "frameCount` for command `recorder_read_wav_block`: command recorder_read_wav_block missing required key "
           "frameCount"},
      {"{\"filePath\":" + f.quoted + ",\"startFrame\":10.0,\"frameCount\":1,\"includeTacho\":true}",
       w + "startFrame` for command `recorder_read_wav_block`: invalid type: floating point `10.0`, expected u64"},
      {"{\"filePath\":" + f.quoted + ",\"startFrame\":-1,\"frameCount\":1,\"includeTacho\":true}",
       w + "startFrame` for command `recorder_read_wav_block`: invalid value: integer `-1`, expected u64"},
      {"{\"filePath\":" + f.quoted +
           ",\"startFrame\":0,\"frameCount\":1,\"selectedChannels\":[70000],\"includeTacho\":true}",
       w + "selectedChannels` for command `recorder_read_wav_block`: invalid value: integer `70000`, expected u16"},
      {"{\"filePath\":5,\"startFrame\":\"x\"}",
       w + "filePath` for command `recorder_read_wav_block`: invalid type: integer `5`, expected a string"},
      {"{\"filePath\":" + json_text(f.dir.file("no.wav")) + ",\"startFrame\":0,\"frameCount\":0,\"includeTacho\":true}",
       "Cannot open WAV file: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(inv.invoke("recorder_read_wav_block", c.args), err(c.message)) << c.args;
}

TEST(RecorderCommands, RpmAndStatisticsJobs) {
  RecordingFile f;
  testing::Invoker inv;
  // One pulse per revolution is the default: the direct call passes 1, and requests with the key
  // missing or null must give the same reply.
  const auto rpm = recorder::read_tacho_rpm(f.path, 1, true);
  ASSERT_TRUE(rpm.ok());
  EXPECT_EQ(inv.invoke("recorder_read_rpm", "{\"filePath\":" + f.quoted + "}"), ok(recorder::rpm_result_json(*rpm)));
  EXPECT_EQ(inv.invoke("recorder_read_rpm", "{\"filePath\":" + f.quoted + ",\"pulsesPerRevolution\":null}"),
            ok(recorder::rpm_result_json(*rpm)));
  // 0 decodes as a u32 and is refused by a later check; 4294967296 is 2^32, one above the largest
  // u32, and already fails in decoding, hence the different wording.
  EXPECT_EQ(inv.invoke("recorder_read_rpm", "{\"filePath\":" + f.quoted + ",\"pulsesPerRevolution\":0}"),
            err("Pulses per revolution must be positive"));
  EXPECT_EQ(inv.invoke("recorder_read_rpm", "{\"filePath\":" + f.quoted + ",\"pulsesPerRevolution\":4294967296}"),
            err("invalid args `pulsesPerRevolution` for command `recorder_read_rpm`: invalid value: integer "
                "`4294967296`, expected u32"));

  const auto table = recorder::read_block_statistics(f.path, 1024, 512, 1);
  ASSERT_TRUE(table.ok());
  const Reply stats =
      inv.invoke("recorder_read_statistics", "{\"filePath\":" + f.quoted + ",\"blockFrames\":1024,\"stepFrames\":512}");
  EXPECT_EQ(stats, ok(recorder::block_statistics_table_json(*table)));
  EXPECT_NE(stats.text.find("\"a\":[],\"v\":[],\"d\":[]"), std::string::npos);
  EXPECT_EQ(
      inv.invoke("recorder_read_statistics", "{\"filePath\":" + f.quoted + ",\"blockFrames\":4096,\"stepFrames\":1}"),
      err("Invalid block size, step or pulses per revolution"));
}

TEST(RecorderCommands, AvdStatisticsReplyAndProgress) {
  RecordingFile f;
  testing::Invoker inv;
  const std::string args =
      "{\"jobId\":\"s1\",\"filePath\":" + f.quoted +
      ",\"blockFrames\":1024,\"stepFrames\":1024,\"integrationFloor\":2,\"progress\":\"__CHANNEL__:9\"}";
  const Reply r = inv.invoke("recorder_read_avd_statistics", args);
  ASSERT_TRUE(r.ok) << r.text;
  // The direct run reports to a page of its own, since its messages would otherwise add to those
  // of the command, which are counted below.
  auto direct_page = std::make_shared<testing::RecordingPage>();
  recorder::StatisticsProgressContext ctx{make_cancel_flag(), ProgressThrottle::started_now(),
                                          [direct_page](std::string json) {
                                            return ProgressChannel{direct_page, 9}.send(std::move(json));
                                          }};
  const auto table = recorder::read_avd_block_statistics(f.path, 1024, 1024, 1, 2.0, ctx);
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(r.text, recorder::block_statistics_table_json(*table));
  // 0 of 2 twice, 1 of 2 unless 80 ms have passed (dropped as a rule), then 2 of 2.
  const auto msgs = inv.page()->messages();
  ASSERT_GE(msgs.size(), 3u);
  ASSERT_LE(msgs.size(), 4u);
  using Msg = std::pair<std::uint32_t, std::string>;
  EXPECT_EQ(msgs[0], (Msg{9, "{\"completed\":0,\"total\":2}"}));
  EXPECT_EQ(msgs[1], (Msg{9, "{\"completed\":0,\"total\":2}"}));
  // Taken from the end, as the optional message for 1 of 2 shifts its index from 2 to 3.
  EXPECT_EQ(msgs.back(), (Msg{9, "{\"completed\":2,\"total\":2}"}));

  struct Case {
    std::string args;
    std::string message;
  };
  const std::string w = "invalid args `";
  // An unknown key such as `integrationFloorHz` does not stand in for the missing one. A floor of
  // -1 decodes as a number and is refused later, so its message has no `invalid args` prefix.
  const Case cases[] = {
      {"{\"jobId\":\"s2\",\"filePath\":" + f.quoted +
           ",\"blockFrames\":1024,\"stepFrames\":1024,\"integrationFloorHz\":2,\"progress\":\"__CHANNEL__:9\"}",
       w + "integrationFloor` for command `recorder_read_avd_statistics`: command recorder_read_avd_statistics "
           "missing required key integrationFloor"},
      {"{\"jobId\":\"s2\",\"filePath\":" + f.quoted +
           ",\"blockFrames\":1024,\"stepFrames\":1024,\"integrationFloor\":2}",
       w + "progress` for command `recorder_read_avd_statistics`: command recorder_read_avd_statistics missing "
           "required key progress"},
      {"{\"jobId\":\"s2\",\"filePath\":" + f.quoted +
           ",\"blockFrames\":1024,\"stepFrames\":1024,\"integrationFloor\":2,\"progress\":\"CHANNEL:1\"}",
       w + "progress` for command `recorder_read_avd_statistics`: invalid channel string"},
      {"{\"jobId\":\"s2\",\"filePath\":" + f.quoted +
           ",\"blockFrames\":1024,\"stepFrames\":1024,\"integrationFloor\":-1,\"progress\":\"__CHANNEL__:9\"}",
       "Invalid integration cutoff"},
  };
  for (const auto& c : cases) EXPECT_EQ(inv.invoke("recorder_read_avd_statistics", c.args), err(c.message));
}

// A page whose channels in `gated` hold their first message until `open` is called.
class GatedPage final : public CallingPage {
 public:
  explicit GatedPage(std::set<std::uint32_t> gated) : gated_(std::move(gated)) {}
  // Runs on the sender's thread and blocks it while the channel is gated, which holds the job at a
  // known point. The message is stored before the wait, so `messages` shows it while the job is
  // held.
  Result<void> send_channel(std::uint32_t channel, std::string json) override {
    std::unique_lock l(m_);
    messages_[channel].push_back(std::move(json));
    if (gated_.count(channel)) {
      waiting_.insert(channel);
      // Wakes `wait_until_held`, which shares this condition variable. The wait below releases the
      // mutex, so other channels can still send and `open` can get in.
      cv_.notify_all();
      cv_.wait(l, [&] { return !gated_.count(channel); });
    }
    return {};
  }
  void wait_until_held(std::uint32_t channel) {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return waiting_.count(channel) != 0; });
  }
  void open(std::uint32_t channel) {
    std::lock_guard l(m_);
    // The channel stays open for good: later messages no longer find it in the set. `notify_all`
    // is needed because threads with different conditions wait on `cv_`.
    gated_.erase(channel);
    cv_.notify_all();
  }
  std::vector<std::string> messages(std::uint32_t channel) {
    std::lock_guard l(m_);
    return messages_[channel];
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::set<std::uint32_t> gated_, waiting_;
  std::map<std::uint32_t, std::vector<std::string>> messages_;
};

// Requests from a gated page.
struct Bench {
  std::shared_ptr<GatedPage> page;
  testing::Invoker invoker;
  explicit Bench(std::set<std::uint32_t> gated) : page(std::make_shared<GatedPage>(std::move(gated))) {}
  // Returns before the reply has come, so a test can start more requests while one is held; `wait`
  // on the result gives the reply. Every request of a bench sends to the same page.
  std::shared_ptr<testing::Invoker::Pending> start(const std::string& command, const std::string& args) {
    return std::make_shared<testing::Invoker::Pending>(invoker.start(command, args, page));
  }
};

// `id` goes into the JSON unescaped, so it must need no escaping. Jobs that overlap need different
// channels, or the gate for one would hold the other as well.
std::string avd_args(const RecordingFile& f, const std::string& id, int channel) {
  return "{\"jobId\":\"" + id + "\",\"filePath\":" + f.quoted +
         ",\"blockFrames\":512,\"stepFrames\":512,\"integrationFloor\":0,\"progress\":\"__CHANNEL__:" +
         std::to_string(channel) + "\"}";
}

TEST(RecorderCommands, NewStatisticsJobCancelsTheOldOne) {
  RecordingFile f;
  Bench bench({1});
  auto x = bench.start("recorder_read_avd_statistics", avd_args(f, "x", 1));
  bench.page->wait_until_held(1);  // x is running, held in its first progress message

  // Channel 2 is not gated, so y can finish while x is still held: a new job marks the old one as
  // cancelled and does not wait for it to end.
  auto y = bench.start("recorder_read_avd_statistics", avd_args(f, "y", 2));
  const Reply ry = y->wait();
  EXPECT_TRUE(ry.ok) << ry.text;
  // While x is still ending, its identifier is taken.
  EXPECT_EQ(bench.start("recorder_read_avd_statistics", avd_args(f, "x", 3))->wait(), err("Duplicate statistics job"));

  // Only now can x go on and notice that it was cancelled. It does so before its next message,
  // which is why its channel holds a single one, 0 of 4.
  bench.page->open(1);
  EXPECT_EQ(x->wait(), err("Statistics cancelled"));
  EXPECT_EQ(bench.page->messages(1), std::vector<std::string>{"{\"completed\":0,\"total\":4}"});
  // The identifier is free again once the reply has come.
  EXPECT_TRUE(bench.start("recorder_read_avd_statistics", avd_args(f, "x", 4))->wait().ok);
}

// A job whose recording is rewritten in place with the same size between two of its reads ends
// with its message: no reply from two versions of the file.
TEST(RecorderCommands, JobsStopWhenTheirRecordingChanges) {
  // The doubled amplitude changes the samples but not the number of frames or channels, so the
  // size stays the same and cannot give the change away.
  const std::vector<std::uint8_t> rewritten = RecordingFile::recording(2.0).bytes();
  {
    // Held at its first progress message: after the probe, before the first block.
    RecordingFile f;
    Bench bench({1});
    auto job = bench.start("recorder_read_avd_statistics", avd_args(f, "c", 1));
    bench.page->wait_until_held(1);
    ASSERT_TRUE(testing::rewrite_file_in_place(f.path, rewritten));
    bench.page->open(1);
    EXPECT_EQ(job->wait(), err("WAV changed during statistics analysis; reopen the recording"));
  }
  // The jobs without progress messages: rewritten at their second check of the file, the first
  // being the one after the probe.
  struct Case {
    const char* command;
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"recorder_read_rpm", "", "WAV changed during RPM analysis; reopen the recording"},
      {"recorder_read_statistics", ",\"blockFrames\":512,\"stepFrames\":512",
       "WAV changed during statistics analysis; reopen the recording"},
  };
  for (const Case& c : cases) {
    RecordingFile f;
    // Atomic because the hook may run on another thread than the test. The counters and `f` are
    // declared before `hook`, which refers to them and so must be destroyed first.
    std::atomic<int> checks{0};
    std::atomic<bool> done{false};
    recorder::ScopedWavCheckHook hook([&] {
      if (++checks == 2) done = testing::rewrite_file_in_place(f.path, rewritten);
    });
    testing::Invoker inv;
    EXPECT_EQ(inv.invoke(c.command, "{\"filePath\":" + f.quoted + c.args + "}"), err(c.message)) << c.command;
    EXPECT_TRUE(done) << c.command;
  }
}

TEST(RecorderCommands, CancelStatistics) {
  RecordingFile f;
  Bench bench({1});
  auto z = bench.start("recorder_read_avd_statistics", avd_args(f, "z", 1));
  bench.page->wait_until_held(1);
  // Cancelling replies null for an unknown job, for one already cancelled and for one that has
  // ended, so a caller need not know the state of the job.
  EXPECT_EQ(bench.start("recorder_cancel_statistics", "{\"jobId\":\"other\"}")->wait(), ok("null"));
  // The reply comes while z is still held: cancelling marks the job and does not wait for it.
  EXPECT_EQ(bench.start("recorder_cancel_statistics", "{\"jobId\":\"z\"}")->wait(), ok("null"));
  EXPECT_EQ(bench.start("recorder_cancel_statistics", "{\"jobId\":\"z\"}")->wait(), ok("null"));
  bench.page->open(1);
  EXPECT_EQ(z->wait(), err("Statistics cancelled"));
  EXPECT_EQ(bench.start("recorder_cancel_statistics", "{\"jobId\":\"z\"}")->wait(), ok("null"));
  EXPECT_EQ(bench.start("recorder_cancel_statistics", "{}")->wait(),
            err("invalid args `jobId` for command `recorder_cancel_statistics`: command recorder_cancel_statistics "
                "missing required key jobId"));
}

}  // namespace
}  // namespace korvane::commands
