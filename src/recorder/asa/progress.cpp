/*
 * Turns a set cancel flag into a failed result and maps the block counts of a pass to a run
 * percentage, which then takes the same emission path as other updates.
 */
#include "recorder/asa/progress.h"

#include <stdexcept>
#include <string>

namespace korvane::asa {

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

Result<void> check_asa_cancel_flag(const std::atomic<bool>* flag) {
  // Relaxed order is enough because only the flag's own value is used; no other data is read on
  // the strength of it.
  if (flag != nullptr && flag->load(std::memory_order_relaxed)) return fail(std::string(kAsaCancelled));
  return {};
}

Result<void> check_asa_cancelled(const AsaProgressContext& ctx) { return check_asa_cancel_flag(ctx.cancel); }

Result<void> emit_asa_progress(const AsaProgressContext& ctx, const AsaProgressUpdate& update) {
  KORVANE_TRY_VOID(check_asa_cancelled(ctx));
  // A failure from the callback is returned at once, and an empty callback is skipped.
  if (ctx.callback) KORVANE_TRY_VOID(ctx.callback(update));
  return check_asa_cancelled(ctx);
}

Result<void> report_asa_block_progress(const AsaProgressContext& ctx, AsaStage stage, std::uint64_t completed,
                                       std::uint64_t total) {
  std::uint64_t base = 0;
  if (stage == AsaStage::PeakTracking) {
    base = 40;
  } else if (stage != AsaStage::Spectra) {
    throw std::logic_error("Only WAV passes report blocks");
  }
  if (total == 0 || completed > total) throw std::logic_error("ASA block progress out of range");
  // total ≤ 100000 blocks, so 35 × completed cannot overflow.
  const std::uint64_t percent = base + 35 * completed / total;
  // The division rounds down: 50 of 100 tracking blocks give 40 + 17 = 57, and the highest value,
  // 75, fits eight bits.
  return emit_asa_progress(
      ctx, AsaProgressUpdate{AsaBlockProgress{completed, total}, stage, static_cast<std::uint8_t>(percent)});
}

}  // namespace korvane::asa
