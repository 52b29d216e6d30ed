// Progress reporting and cooperative cancellation of an ASA run: what a stage reports (stage,
// percent, block counts of a pass over the recording), the context that every stage borrows (an
// optional callback and an optional cancel flag), and the checks and emissions built on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/result.h"

namespace korvane::asa {

enum class AsaStage {
  Spectra,
  PeakDetection,
  PeakTracking,
  Significance,
  Grouping,
  Consolidation,
  Prioritization,
  Scoring,
  Presentation,
};
// The stage's name in progress messages ("spectra", "peakDetection", …).
std::string_view asa_stage_text(AsaStage stage);

struct AsaBlockProgress {
  std::uint64_t completed = 0;
  std::uint64_t total = 0;
};

struct AsaProgressUpdate {
  std::optional<AsaBlockProgress> blocks;  // present in passes over the recording
  AsaStage stage = AsaStage::Spectra;
  std::uint8_t percent = 0;
};

using AsaProgressCallback = std::function<Result<void>(const AsaProgressUpdate&)>;

// Borrowed by every stage for one run. Both members are optional; the flag may be set by another
// thread at any time and is only read here.
struct AsaProgressContext {
  AsaProgressCallback callback;
  const std::atomic<bool>* cancel = nullptr;
};

inline constexpr std::string_view kAsaCancelled = "ASA analysis cancelled";

// "ASA analysis cancelled" when the context has a cancel flag that is set.
Result<void> check_asa_cancelled(const AsaProgressContext& ctx);
// The same for a flag given alone (none: never cancelled).
Result<void> check_asa_cancel_flag(const std::atomic<bool>* flag);
// Flag, then callback, then flag again.
Result<void> emit_asa_progress(const AsaProgressContext& ctx, const AsaProgressUpdate& update);
// The block report of a pass: "spectra" covers 0 to 35 %, "peakTracking" 40 to 75 %. Any other
// stage is a programming error and throws.
Result<void> report_asa_block_progress(const AsaProgressContext& ctx, AsaStage stage, std::uint64_t completed,
                                       std::uint64_t total);

}  // namespace korvane::asa
