/*
 * Writes ASA progress as JSON and decides which updates are sent now, dropped or held. A 100 %
 * update waits in the relay until `send_held_asa_final` is called; the rest go to the page's
 * channel.
 */
#include "commands/progress_messages.h"

#include "core/json_writer.h"

namespace korvane::commands {

std::string asa_progress_json(const AsaProgress& p) {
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
  auto sent = relay.channel.send(asa_progress_json(p));
  if (!sent.ok()) return fail("ASA progress channel: " + sent.error());
  // Reached only after a successful send, so a failed one does not restart the throttle interval.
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
  // Only counts strictly inside a pass can be dropped: 3 of 10 may be, while 0 of 10 and 10 of 10
  // are sent however soon they come.
  if (blocks && blocks->completed > 0 && blocks->completed < blocks->total && relay.throttle.too_soon()) return {};
  return send_asa(relay, p);
}

Result<void> send_held_asa_final(AsaProgressRelay& relay) {
  if (!relay.held_final) return {};
  AsaProgress p = std::move(*relay.held_final);
  // Cleared before sending, so the final message is tried once even if the send fails.
  relay.held_final.reset();
  return send_asa(relay, p);
}

}  // namespace korvane::commands
