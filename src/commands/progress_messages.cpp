#include "commands/progress_messages.h"

#include "core/json_writer.h"

namespace korvane::commands {

CancelFlag make_cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }

MonotonicClock steady_clock_source() {
  return [] { return std::chrono::steady_clock::now(); };
}

ProgressThrottle ProgressThrottle::started_now(MonotonicClock clock) {
  const MonotonicTime now = clock();
  return ProgressThrottle(std::move(clock), now);
}

bool ProgressThrottle::too_soon() const {
  if (!last_sent_) return false;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - *last_sent_);
  return elapsed < kSpacing;
}

std::string serialize_statistics_progress(std::uint64_t completed, std::uint64_t total) {
  JsonWriter w(48);
  w.begin_object().field("completed", completed).field("total", total).end_object();
  return w.take();
}

std::string_view asa_stage_text(AsaStage stage) {
  switch (stage) {
    case AsaStage::Spectra: return "spectra";
    case AsaStage::PeakDetection: return "peakDetection";
    case AsaStage::PeakTracking: return "peakTracking";
    case AsaStage::Significance: return "significance";
    case AsaStage::Grouping: return "grouping";
    case AsaStage::Consolidation: return "consolidation";
    case AsaStage::Prioritization: return "prioritization";
    case AsaStage::Scoring: return "scoring";
    case AsaStage::Presentation: break;
  }
  return "presentation";
}

std::string serialize_asa_progress(const AsaProgress& p) {
  JsonWriter w(128);
  w.begin_object();
  w.field("jobId", p.job_id);
  w.field("stage", asa_stage_text(p.stage));
  w.field("percent", p.percent);
  w.key("blocks");
  if (p.blocks) {
    w.begin_object().field("completed", p.blocks->completed).field("total", p.blocks->total).end_object();
  } else {
    w.null();
  }
  w.end_object();
  return w.take();
}

namespace {
Result<void> send_asa(AsaProgressRelay& relay, const AsaProgress& p) {
  auto sent = relay.channel.send(serialize_asa_progress(p));
  if (!sent.ok()) return fail("ASA progress channel: " + sent.error());
  relay.throttle.mark_sent();
  return {};
}
}  // namespace

Result<void> send_asa_progress(AsaProgressRelay& relay, AsaStage stage, std::uint8_t percent,
                               std::optional<AsaBlockProgress> blocks) {
  AsaProgress p{relay.job_id, stage, percent, blocks};
  if (percent == 100) {
    relay.held_final = std::move(p);
    return {};
  }
  if (blocks && blocks->completed > 0 && blocks->completed < blocks->total && relay.throttle.too_soon()) return {};
  return send_asa(relay, p);
}

Result<void> send_held_asa_final(AsaProgressRelay& relay) {
  if (!relay.held_final) return {};
  AsaProgress p = std::move(*relay.held_final);
  relay.held_final.reset();
  return send_asa(relay, p);
}

}  // namespace korvane::commands
