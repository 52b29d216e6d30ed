// The ASA commands through the dispatcher: argument decoding, replies, progress messages, and
// the registration and cancellation of ASA presentation jobs.
#include "commands/asa_commands.h"

#include <condition_variable>

#include <gtest/gtest.h>
#include <simdjson.h>

#include "commands/asa_job_registry.h"
#include "fixtures/asa_records.h"
#include "fixtures/invoke.h"
#include "fixtures/temp_dir.h"

namespace korvane::commands {
namespace {

using testing::err;
using testing::Invoker;
using testing::ok;
using testing::Reply;

// `dir` has to stay declared before `path`: members are initialised in declaration order, and
// `path` comes from dir.write.
struct AsaFile {
  testing::TempDir dir;
  std::string path;
  // With the default block of 256 and step of 128, 1024 frames give (1024 - 256) / 128 + 1 = 7
  // blocks. The block counts, track points and progress totals expected below depend on this.
  explicit AsaFile(std::size_t frames = 1024)
      : path(dir.write("m.wav", testing::asa_machine_recording(frames).bytes())) {}
  // The seven request keys, then `extra` members.
  std::string args(const std::string& extra = "", int block = 256, int step = 128) const {
    // `extra` must begin with its own comma, or be empty. The path goes through json_text because
    // it may hold characters that JSON has to escape.
    return "{\"filePath\":" + testing::json_text(path) + ",\"blockFrames\":" + std::to_string(block) +
           ",\"stepFrames\":" + std::to_string(step) +
           ",\"target\":\"A\",\"bandLowHz\":0,\"bandHighHz\":0,\"integrationFloorHz\":0" + extra + "}";
  }
};

// Three kinds of refusal are told apart: an argument that cannot be decoded gets the "invalid
// args" wrapper naming its key, a decoded value outside its range gets the stage's own message,
// and valid forms of the defaults must all give the same reply.
TEST(AsaCommands, ArgumentsAndSettings) {
  AsaFile f;
  Invoker inv;
  auto wrapped = [](const char* key, const char* command, const std::string& inner) {
    return err("invalid args `" + std::string(key) + "` for command `" + command + "`: " + inner);
  };
  struct Case {
    const char* command;
    std::string args;
    Reply reply;
  };
  // Arguments are decoded in request order and the first bad one ends the call: the row with
  // blockFrames 256.0 also lacks stepFrames, but the error names blockFrames. The same detector
  // settings are called `settings` by the detect command and `peakSettings` by the groups command.
  // Range checks refuse here, where the frequency spectrum command limits the value instead.
  const Case cases[] = {
      {"recorder_read_asa_spectra", "{}",
       wrapped("filePath", "recorder_read_asa_spectra",
               "command recorder_read_asa_spectra missing required key filePath")},
      {"recorder_read_asa_spectra", R"({"filePath":"x","blockFrames":256.0})",
       wrapped("blockFrames", "recorder_read_asa_spectra", "invalid type: floating point `256.0`, expected u64")},
      {"recorder_read_asa_groups", R"({"filePath":"x","blockFrames":1,"stepFrames":1,"target":5})",
       wrapped("target", "recorder_read_asa_groups", "invalid type: integer `5`, expected a string")},
      {"recorder_track_asa_peaks", R"({"filePath":"x","blockFrames":1,"stepFrames":1,"target":"A","bandLowHz":null})",
       wrapped("bandLowHz", "recorder_track_asa_peaks", "invalid type: null, expected f64")},
      {"recorder_detect_asa_peaks", f.args(R"(,"settings":"x")"),
       wrapped("settings", "recorder_detect_asa_peaks",
               "invalid type: string \"x\", expected struct PeakDetectorSettings")},
      {"recorder_track_asa_peaks", f.args(R"(,"trackingSettings":[1,2,3,4])"),
       wrapped("trackingSettings", "recorder_track_asa_peaks", "invalid length 4, expected fewer elements in array")},
      {"recorder_read_asa_significance", f.args(R"(,"significanceSettings":{"energyWeight":1,"energyWeight":2})"),
       wrapped("significanceSettings", "recorder_read_asa_significance", "duplicate field `energyWeight`")},
      {"recorder_read_asa_groups", f.args(R"(,"groupingSettings":{"maximumHarmonicOrder":-1})"),
       wrapped("groupingSettings", "recorder_read_asa_groups", "invalid value: integer `-1`, expected u64")},
      // Out-of-range values pass decoding and fail the stage's check.
      {"recorder_detect_asa_peaks", f.args(R"(,"settings":{"minProminenceDb":61})"),
       err("Invalid ASA peak detector settings")},
      {"recorder_read_asa_groups", f.args(R"(,"peakSettings":[61])"), err("Invalid ASA peak detector settings")},
      {"recorder_track_asa_peaks", f.args(R"(,"trackingSettings":{"searchRadiusBins":33})"),
       err("Invalid ASA tracking settings")},
      {"recorder_read_asa_groups", f.args(R"(,"groupingSettings":{"minimumHarmonics":17})"),
       err("Invalid ASA spectral-grouping settings")},
      {"recorder_read_asa_spectra", f.args("", 3, 1), err("Invalid ASA FFT block size or overlap")},
      // A weight that would make a score that is not finite is refused by name, before any stage runs.
      {"recorder_read_asa_groups", f.args(R"(,"significanceSettings":{"stabilityWeight":1e308})"),
       err("Invalid ASA significance settings: invalid value for `stabilityWeight`: floating point `1e308`, "
           "expected at most 1e300")},
      // A number beyond an f64 fails the key that holds it, not the first key read.
      {"recorder_read_asa_groups", f.args(R"(,"significanceSettings":{"energyWeight":1e400})"),
       wrapped("significanceSettings", "recorder_read_asa_groups",
               "invalid value: number `1e400`, expected f64 of at most 1.7976931348623157e308 in magnitude")},
  };
  for (const Case& c : cases) EXPECT_EQ(inv.invoke(c.command, c.args), c.reply) << c.command << " " << c.args;

  // Absent, null and empty settings are all the defaults; an array gives the fields in order.
  const Reply defaults = inv.invoke("recorder_detect_asa_peaks", f.args());
  // Has to hold before the comparisons below; if every form failed with the same error, the
  // replies would still be equal.
  ASSERT_TRUE(defaults.ok) << defaults.text;
  EXPECT_EQ(inv.invoke("recorder_detect_asa_peaks", f.args(R"(,"settings":null)")), defaults);
  EXPECT_EQ(inv.invoke("recorder_detect_asa_peaks", f.args(R"(,"settings":{})")), defaults);
  EXPECT_EQ(inv.invoke("recorder_detect_asa_peaks", f.args(R"(,"settings":[6,0.01,24,2,2])")), defaults);
  // A short array sets only the leading fields: 12 replaces the first, minProminenceDb, and the
  // echoed settings in the reply show it.
  const Reply stricter = inv.invoke("recorder_detect_asa_peaks", f.args(R"(,"settings":[12])"));
  EXPECT_NE(stricter.text.find(R"("settings":{"minProminenceDb":12,)"), std::string::npos);
}

TEST(AsaCommands, StageReplies) {
  AsaFile f;
  Invoker inv;
  // One parser serves all replies, and each parse invalidates the elements of the one before. All
  // reads of `s` and of the key views taken from it must therefore come before the next parse.
  simdjson::dom::parser parser;
  const Reply spectra = inv.invoke("recorder_read_asa_spectra", f.args());
  ASSERT_TRUE(spectra.ok) << spectra.text;
  simdjson::dom::element s = parser.parse(spectra.text);
  ASSERT_EQ(simdjson::dom::array(s).size(), 2u);
  std::vector<std::string_view> keys;
  for (auto field : simdjson::dom::object(s.at(0))) keys.push_back(field.key);
  // Compared as a sequence, so the order of the keys is checked as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string_view>{"channelIndex", "frequenciesHz", "peakHold", "linearAverage",
                                                 "powerAverage", "blockCount", "frequencyResolutionHz", "bandRms",
                                                 "bandLowHz", "bandHighHz", "integrationFloorHz", "unit"}));
  EXPECT_EQ(std::uint64_t(s.at(1)["blockCount"]), 7u);
  // A block of 256 frames has 256 / 2 + 1 = 129 frequency lines, counting both 0 Hz and the
  // highest.
  EXPECT_EQ(simdjson::dom::array(s.at(0)["frequenciesHz"]).size(), 129u);
  // The request sends an integration floor of 0, and the reply reports it as null.
  EXPECT_TRUE(s.at(0)["integrationFloorHz"].is_null());

  for (const char* command :
       {"recorder_track_asa_peaks", "recorder_read_asa_significance", "recorder_read_asa_groups"}) {
    const Reply r = inv.invoke(command, f.args());
    ASSERT_TRUE(r.ok) << command << ": " << r.text;
    EXPECT_EQ(simdjson::dom::array(parser.parse(r.text)).size(), 2u) << command;
  }
  const Reply tracks = inv.invoke("recorder_track_asa_peaks", f.args());
  simdjson::dom::element t = parser.parse(tracks.text);
  // One point for each of the 7 blocks.
  EXPECT_EQ(simdjson::dom::array(t.at(0)["tracks"].at(0)["points"]).size(), 7u);

  // Unregistered: the document without any progress message.
  const Reply doc = inv.invoke("recorder_read_asa_presentation", f.args(R"(,"jobId":null,"progress":null)"));
  ASSERT_TRUE(doc.ok) << doc.text;
  // rfind from position 0 can match only at the start, so this is a prefix test that doesn't scan
  // the whole document.
  EXPECT_EQ(doc.text.rfind(R"({"schemaVersion":"1.0","algorithmVersion":"6.2B","channels":[{"channelIndex":0,)", 0),
            0u);
  // A null jobId and a null progress count as absent.
  EXPECT_TRUE(inv.page()->messages().empty());
}

TEST(AsaCommands, RegisteredPresentationJob) {
  AsaFile f;
  Invoker inv;
  const Reply doc = inv.invoke("recorder_read_asa_presentation", f.args(R"(,"jobId":"j1","progress":"__CHANNEL__:7")"));
  ASSERT_TRUE(doc.ok) << doc.text;
  // Registration changes only the messages, not the document. This second call has no channel, so
  // the list read next still holds just the messages of job j1.
  EXPECT_EQ(doc, inv.invoke("recorder_read_asa_presentation", f.args()));
  const auto messages = inv.page()->messages();
  // Guards the indexing below, where size() - 2 would wrap around on a short list.
  ASSERT_GE(messages.size(), 12u);
  // The number after "__CHANNEL__:" is the channel the messages arrive on, here 7.
  EXPECT_EQ(messages.front(),
            std::make_pair(7u, std::string(R"({"jobId":"j1","stage":"spectra","percent":0,"blocks":null})")));
  EXPECT_EQ(messages[1].second, R"({"jobId":"j1","stage":"spectra","percent":0,"blocks":{"completed":0,"total":7}})");
  EXPECT_EQ(messages[messages.size() - 2].second,
            R"({"jobId":"j1","stage":"presentation","percent":97,"blocks":null})");
  EXPECT_EQ(messages.back().second, R"({"jobId":"j1","stage":"presentation","percent":100,"blocks":null})");
  // The identifier is free again.
  EXPECT_TRUE(inv.invoke("recorder_read_asa_presentation", f.args(R"(,"jobId":"j1","progress":"__CHANNEL__:8")")).ok);

  const char* kTogether = "ASA job ID and progress channel must be supplied together";
  EXPECT_EQ(inv.invoke("recorder_read_asa_presentation", f.args(R"(,"jobId":"j2")")), err(kTogether));
  EXPECT_EQ(inv.invoke("recorder_read_asa_presentation", f.args(R"(,"progress":"__CHANNEL__:1")")), err(kTogether));
  // An empty identifier is refused with the same message as a duplicate one.
  EXPECT_EQ(inv.invoke("recorder_read_asa_presentation", f.args(R"(,"jobId":"","progress":"__CHANNEL__:1")")),
            err("Empty or duplicate ASA job ID"));
  EXPECT_EQ(inv.invoke("recorder_read_asa_presentation", f.args(R"(,"jobId":"j","progress":"channel")")),
            err("invalid args `progress` for command `recorder_read_asa_presentation`: invalid channel string"));

  // A page that has gone: the first message fails the job.
  Invoker gone;
  gone.page()->close();
  EXPECT_EQ(gone.invoke("recorder_read_asa_presentation", f.args(R"(,"jobId":"j3","progress":"__CHANNEL__:2")")),
            err("ASA progress channel: the page's channel 2 is closed"));
  // A job that fails on its first message must still give its identifier back, otherwise j3 would
  // stay taken.
  EXPECT_FALSE(asa_job_registry().contains("j3"));
}

// A page that holds the first message containing `hold` until `release`.
class HoldingPage final : public CallingPage {
 public:
  explicit HoldingPage(std::string hold) : hold_(std::move(hold)) {}
  // Runs on the job's thread, so waiting here stops the job in the middle of its progress report.
  // The message is stored before the wait, which lets a test read it while the job is held. The
  // channel number is ignored.
  Result<void> send_channel(std::uint32_t, std::string json) override {
    std::unique_lock l(m_);
    messages_.push_back(json);
    if (!released_ && json.find(hold_) != std::string::npos) {
      held_ = true;
      cv_.notify_all();
      // The wait gives up m_, without which wait_until_held, release and messages could never lock
      // it. The predicate covers spurious wake-ups. Both directions share one condition variable,
      // hence notify_all.
      cv_.wait(l, [&] { return released_; });
    }
    return {};
  }
  // `hold` must occur in some message of the job, or this does not return. held_ is never reset,
  // so a call made after the release returns at once.
  void wait_until_held() {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return held_; });
  }
  void release() {
    std::lock_guard l(m_);
    released_ = true;
    cv_.notify_all();
  }
  // Returns a copy made under the lock, because the job may be adding messages at the same time.
  std::vector<std::string> messages() {
    std::lock_guard l(m_);
    return messages_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::string hold_;
  bool held_ = false, released_ = false;
  std::vector<std::string> messages_;
};

// Requests from a holding page.
struct Session {
  std::shared_ptr<HoldingPage> page;
  Invoker invoker;
  explicit Session(std::string hold) : page(std::make_shared<HoldingPage>(std::move(hold))) {}
  // Returns while the request is still running; the caller gets the reply from wait(). This lets a
  // test send a cancel while the presentation job is held.
  std::shared_ptr<Invoker::Pending> start(const std::string& command, const std::string& args) {
    return std::make_shared<Invoker::Pending>(invoker.start(command, args, page));
  }
};

TEST(AsaCommands, CancelARunningJob) {
  AsaFile f;
  Session s(R"("stage":"peakTracking","percent":40)");
  const std::string args = f.args(R"(,"jobId":"c1","progress":"__CHANNEL__:1")");
  auto job = s.start("recorder_read_asa_presentation", args);
  // Makes sure the job is registered and running. A cancel sent too early would find no such
  // identifier, still answer null, and leave the job to finish.
  s.page->wait_until_held();
  // The identifier is taken while the job runs; an ASA job cancels no other.
  EXPECT_EQ(s.start("recorder_read_asa_presentation", args)->wait(), err("Empty or duplicate ASA job ID"));
  EXPECT_EQ(s.start("recorder_cancel_asa", R"({"jobId":"other"})")->wait(), ok("null"));
  EXPECT_EQ(s.start("recorder_cancel_asa", R"({"jobId":"c1"})")->wait(), ok("null"));
  EXPECT_EQ(s.start("recorder_cancel_asa", R"({"jobId":"c1"})")->wait(), ok("null"));
  // Comes after the cancel, so the flag is already set when the job leaves send_channel. In the
  // opposite order the job could run on past its next check.
  s.page->release();
  EXPECT_EQ(job->wait(), err("ASA analysis cancelled"));
  // The last message still says 0 of 7 blocks, so the job reported no completed tracking block
  // after the cancel.
  EXPECT_EQ(s.page->messages().back(),
            R"({"jobId":"c1","stage":"peakTracking","percent":40,"blocks":{"completed":0,"total":7}})");
  // Cancelling a job that has ended also succeeds, so the page needn't know whether its cancel
  // came in time.
  EXPECT_EQ(s.start("recorder_cancel_asa", R"({"jobId":"c1"})")->wait(), ok("null"));
  EXPECT_EQ(s.start("recorder_cancel_asa", "{}")->wait(),
            err("invalid args `jobId` for command `recorder_cancel_asa`: command recorder_cancel_asa missing required "
                "key jobId"));
}

TEST(AsaCommands, CancelAfterTheLastStageDropsTheDocument) {
  // A cancel while the last stage messages go out drops the finished document: no 100 % message.
  AsaFile f;
  // 97 is the percentage of the last message before the final 100, as RegisteredPresentationJob
  // shows, so the job is held with only the completion message left to send.
  Session s(R"("percent":97)");
  auto job = s.start("recorder_read_asa_presentation", f.args(R"(,"jobId":"c2","progress":"__CHANNEL__:1")"));
  s.page->wait_until_held();
  EXPECT_EQ(s.start("recorder_cancel_asa", R"({"jobId":"c2"})")->wait(), ok("null"));
  s.page->release();
  EXPECT_EQ(job->wait(), err("ASA analysis cancelled"));
  for (const std::string& m : s.page->messages()) EXPECT_EQ(m.find("\"percent\":100"), std::string::npos);
}

TEST(AsaCommands, RegistryGuards) {
  JobRegistry registry;
  // The result holds the guard of "a", which keeps the identifier taken for as long as it lives or
  // until release_asa_job.
  auto a = register_asa_job(registry, "a");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(register_asa_job(registry, "a").error(), "Empty or duplicate ASA job ID");
  EXPECT_TRUE(register_asa_job(registry, "b").ok());  // released at once: its guard ends here
  EXPECT_FALSE(registry.contains("b"));
  // The argument order is the reverse of register_asa_job: identifier first, then registry.
  EXPECT_TRUE(cancel_asa_job("a", registry).ok());
  // Cancelling only raises the flag that the job polls; removing the entry is left to the release
  // below.
  EXPECT_TRUE(a->flag()->load());
  release_asa_job(*a);
  EXPECT_FALSE(registry.contains("a"));
  // The identifier can be used again after an explicit release, even though the first guard object
  // still exists.
  EXPECT_TRUE(register_asa_job(registry, "a").ok());

  // A registry whose lock holder failed is unusable from then on.
  EXPECT_THROW(registry.locked([](JobRegistry::Entries&) { throw std::runtime_error("x"); }), std::runtime_error);
  // "c" was never registered, so the error can't be the duplicate one. These checks have to stay
  // last, as the registry doesn't recover. Cancel fails here too, while for an unknown identifier
  // in a working registry it succeeds.
  EXPECT_EQ(register_asa_job(registry, "c").error(), "ASA job registry unavailable");
  EXPECT_EQ(cancel_asa_job("a", registry).error(), "ASA job registry unavailable");
}

}  // namespace
}  // namespace korvane::commands
