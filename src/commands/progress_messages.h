// Progress messages of the registered ASA jobs: the `AsaProgress` JSON form and the job's
// `AsaProgressRelay`, which spaces block messages by the 80 ms throttle and holds the final
// (100 %) message back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "commands/request.h"
#include "core/job_control.h"
#include "core/result.h"
#include "recorder/asa/progress.h"

namespace korvane::commands {

// The stages and block counts of an ASA run, as the recorder reports them.
using asa::asa_stage_text;
using asa::AsaBlockProgress;
using asa::AsaStage;

struct AsaProgress {
  std::string job_id;
  AsaStage stage = AsaStage::Spectra;
  std::uint8_t percent = 0;
  std::optional<AsaBlockProgress> blocks;
};

std::string asa_progress_json(const AsaProgress& progress);

// The sending state of one registered ASA job.
struct AsaProgressRelay {
  ProgressChannel channel;
  std::string job_id;
  ProgressThrottle throttle;  // no send before the first
  std::optional<AsaProgress> held_final;

  AsaProgressRelay(ProgressChannel ch, std::string id, MonotonicClock clock = steady_clock_source())
      : channel(std::move(ch)), job_id(std::move(id)), throttle(std::move(clock)) {}
};

// Holds a 100 % update back as the final message, drops a block update inside its pass that
// comes within 80 ms of the last send, sends everything else; a failed send is
// "ASA progress channel: {}".
Result<void> send_asa_progress(AsaProgressRelay& relay, AsaStage stage, std::uint8_t percent,
                               std::optional<AsaBlockProgress> blocks);
// Sends the held final message, if any, without the 80 ms rule.
Result<void> send_held_asa_final(AsaProgressRelay& relay);

}  // namespace korvane::commands
