// The ASA stage chain: the full run behind `recorder_read_asa_presentation` (every stage from the
// block spectra to the result document, with built-in settings, progress checkpoints and
// cancellation), the chains it is built from, the second pass over the recording that carries
// peak detection and tracking, and the bodies of the four stage commands.
#pragma once

#include <vector>

#include "core/result.h"
#include "recorder/asa/asa_request.h"
#include "recorder/asa/asa_scoring.h"
#include "recorder/asa/consolidation.h"
#include "recorder/asa/peak_detector.h"
#include "recorder/asa/peak_tracker.h"
#include "recorder/asa/presentation.h"
#include "recorder/asa/prioritization.h"
#include "recorder/asa/progress.h"
#include "recorder/asa/significance.h"
#include "recorder/asa/spectra.h"
#include "recorder/asa/spectral_grouping.h"

namespace korvane::asa {

// Stages 2 and 3: detection on every Stage 1 spectrum, then the second pass over the recording
// (reopened from `recording`, whose probe `plan` was made from) feeding every block's amplitudes
// to the trackers. `keep_points` keeps every track point (for the tracking command's reply).
Result<std::vector<AsaPeakTracking>> run_asa_tracking_pass(AsaRecording& recording, const AsaAnalysisPlan& plan,
                                                           const std::vector<AsaChannelSpectra>& spectra,
                                                           const PeakDetectorSettings& detector,
                                                           const PeakTrackerSettings& tracker,
                                                           const AsaProgressContext& ctx, bool keep_points);

// Stages 1 to 4 on a recording opened by the caller, the request planned once for both passes.
Result<std::vector<AsaSignificance>> run_asa_through_significance(AsaRecording& recording, const AsaRequest& request,
                                                                  const PeakDetectorSettings& detector,
                                                                  const PeakTrackerSettings& tracker,
                                                                  const SignificanceSettings& significance,
                                                                  const AsaProgressContext& ctx);

// Stages 1 to 6.1; opens the recording and closes it before Stage 5.
Result<std::vector<AsaConsolidation>> run_asa_through_consolidation(
    const AsaRequest& request, const PeakDetectorSettings& detector, const PeakTrackerSettings& tracker,
    const SignificanceSettings& significance, const GroupingSettings& grouping, const AsaProgressContext& ctx);

// The full run with the built-in settings of every stage.
Result<AsaPresentation> run_asa_presentation(const AsaRequest& request, const AsaProgressContext& ctx);

// The stage command bodies: no progress, no cancellation.
Result<std::vector<AsaPeakDetection>> run_asa_peak_detection(const AsaRequest& request,
                                                             const PeakDetectorSettings& detector);
Result<std::vector<AsaPeakTracking>> run_asa_peak_tracking(const AsaRequest& request,
                                                           const PeakDetectorSettings& detector,
                                                           const PeakTrackerSettings& tracker);
Result<std::vector<AsaSignificance>> run_asa_significance(const AsaRequest& request,
                                                          const PeakDetectorSettings& detector,
                                                          const PeakTrackerSettings& tracker,
                                                          const SignificanceSettings& significance);
Result<std::vector<AsaChannelGroups>> run_asa_grouping(const AsaRequest& request, const PeakDetectorSettings& detector,
                                                       const PeakTrackerSettings& tracker,
                                                       const SignificanceSettings& significance,
                                                       const GroupingSettings& grouping);

}  // namespace korvane::asa
