/*
 * Runs the analysis of a vibration recording as a chain of stages, each fed by earlier results:
 * spectra, peak detection, tracking, significance, grouping, consolidation, prioritization,
 * scoring and presentation. The samples are read twice, because peaks are detected in the finished
 * spectra and only then followed from block to block. Results are vectors with one element per
 * channel, built in the same order, so an index names the same channel from stage to stage. The
 * longer runs are built on the shorter ones, and a failure or cancellation at one step ends the
 * run with that error.
 */
#include "recorder/asa/asa_pipeline.h"

#include <algorithm>
#include <memory>

namespace korvane::asa {

namespace {

// The result of the report is passed back, so callers wrap it in `KORVANE_TRY_VOID` and a failed
// report stops the run.
Result<void> checkpoint(const AsaProgressContext& ctx, AsaStage stage, std::uint8_t percent) {
  return emit_asa_progress(ctx, AsaProgressUpdate{std::nullopt, stage, percent});
}

// Spacing of the spectrum bins in Hz: 51200 Hz with blocks of 4096 frames gives 12.5 Hz.
double grouping_resolution(const recorder::VibrationMetadata& meta, std::uint64_t block_frames) {
  return meta.sample_rate_hz / static_cast<double>(block_frames);
}

}  // namespace

// Detects the peaks of each channel's spectra, then reads the samples again and follows those
// peaks over the blocks. The probe must hold vibration metadata, and `plan` must be the one the
// spectra were made with, since block size and bins are shared. The result has one tracking per
// element of `spectra`, in the same order.
Result<std::vector<AsaPeakTracking>> run_asa_tracking_pass(AsaRecording& recording, const AsaAnalysisPlan& plan,
                                                           const std::vector<AsaChannelSpectra>& spectra,
                                                           const PeakDetectorSettings& detector,
                                                           const PeakTrackerSettings& tracker_settings,
                                                           const AsaProgressContext& ctx, bool keep_points) {
  KORVANE_TRY_VOID(checkpoint(ctx, AsaStage::PeakDetection, 35));
  const recorder::VibrationMetadata& meta = *recording.probe.vibration;
  std::vector<AsaPeakTracker> trackers;
  std::vector<AsaSpectrumProcessor> processors;
  trackers.reserve(spectra.size());
  processors.reserve(spectra.size());
  // Trackers and processors are filled in step, so position j is channel j in both; the block
  // callback below uses its channel number as index into either.
  for (std::size_t j = 0; j < spectra.size(); ++j) {
    KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    KORVANE_TRY(const AsaPeakDetection detection, detect_asa_peaks(spectra[j], detector, &ctx));
    KORVANE_TRY(AsaPeakTracker t, new_asa_peak_tracker(spectra[j], detection, tracker_settings, keep_points));
    trackers.push_back(std::move(t));
    KORVANE_TRY(AsaSpectrumProcessor p, new_asa_channel_processor(meta, plan, static_cast<std::uint16_t>(j)));
    processors.push_back(std::move(p));
  }

  // Reports zero finished blocks before the file is reopened, so progress enters the tracking
  // stage before the first block is read.
  KORVANE_TRY_VOID(report_asa_block_progress(ctx, AsaStage::PeakTracking, 0, plan.blocks.block_count));
  KORVANE_TRY(recorder::OpenedWavFile second, reopen_asa_wav(recording.file, recording.path));
  // Added to a block's first frame to date the block at its centre: at 51200 Hz with 4096 frames,
  // the block starting at frame 4096 gets (4096 + 2048) / 51200 = 0.12 s.
  const double half_block = static_cast<double>(plan.blocks.block_frames) * 0.5;
  // The trackers take the block amplitudes alone (this pass's averages would repeat the first's),
  // and only at the band bins of their candidates' windows: the work per block beyond the
  // transform follows the peaks, not the spectrum.
  auto bins = std::make_shared<std::vector<std::vector<std::size_t>>>(processors.size());
  // Tracker bins count from the start of the spectrum, the processor's from `first_bin`. Bins
  // outside the processor's band are dropped and the rest shifted: with `first_bin` 10 and 100
  // factors, bins 10 to 109 pass and bin 12 becomes 2. The lower bound is tested before the
  // subtraction, which would wrap on unsigned numbers.
  for (std::size_t j = 0; j < processors.size(); ++j) {
    const AsaSpectrumProcessor& p = processors[j];
    for (const std::uint64_t k : asa_tracker_bins(trackers[j]))
      if (k >= p.first_bin && k < p.first_bin + p.factors.size())
        (*bins)[j].push_back(static_cast<std::size_t>(k - p.first_bin));
  }
  // The callback holds references to the local trackers, processors and metadata, so the consumer
  // must not outlive this function, and neither vector may change size while the pass runs.
  const AsaPassConsumer track = asa_spectra_bins_consumer(
      processors, bins,
      [&](std::uint16_t channel, std::uint64_t start, std::span<const double> values) -> Result<void> {
        // A channel without spectra is passed over as a success instead of ending the pass; the
        // test also keeps the index valid for `bins` and `trackers`.
        if (channel >= processors.size()) return {};
        AsaSpectrumProcessor& p = processors[channel];
        // Must come before the tracker call, which takes `p.block_amplitudes`; in the other order
        // the tracker would see the amplitudes of an earlier block.
        set_asa_block_amplitudes(p, (*bins)[channel], values);
        // The block's centre, in seconds.
        const double time = (static_cast<double>(start) + half_block) / meta.sample_rate_hz;
        return add_asa_tracking_block(trackers[channel], p.block_amplitudes, time, ctx);
      });
  KORVANE_TRY_VOID(run_asa_wav_pass(second, recording.probe, plan.blocks, AsaStage::PeakTracking, ctx, track,
                                    *recording.pass_storage));
  // The callback indexes the processors, so they can be destroyed only once the pass has returned.
  // Nothing below uses them, and their memory need not be held while tracks are finished.
  processors.clear();
  std::vector<AsaPeakTracking> out;
  out.reserve(trackers.size());
  for (AsaPeakTracker& t : trackers) {
    // Finishing consumes the tracker through the move, so `trackers` must not be used after this
    // loop.
    KORVANE_TRY(AsaPeakTracking tracking, finish_asa_tracks(std::move(t), ctx));
    out.push_back(std::move(tracking));
  }
  return out;
}

// Works on a recording that is already open and leaves it to the caller. The plan comes first
// because both passes over the samples take their blocks from it.
Result<std::vector<AsaSignificance>> run_asa_through_significance(AsaRecording& recording, const AsaRequest& request,
                                                                  const PeakDetectorSettings& detector,
                                                                  const PeakTrackerSettings& tracker,
                                                                  const SignificanceSettings& significance,
                                                                  const AsaProgressContext& ctx) {
  KORVANE_TRY(const AsaAnalysisPlan plan, plan_asa_analysis(recording.probe, request));
  KORVANE_TRY(const std::vector<AsaChannelSpectra> spectra, run_asa_spectra_pass(recording, plan, ctx));
  // Checked after the first pass, so an error from planning or spectra is reported ahead of a
  // wrong tracker setting.
  KORVANE_TRY_VOID(validate_peak_tracker_settings(tracker));
  // The final false is `keep_points`; `run_asa_peak_tracking`, which returns the trackings to its
  // caller, passes true.
  KORVANE_TRY(const std::vector<AsaPeakTracking> trackings,
              run_asa_tracking_pass(recording, plan, spectra, detector, tracker, ctx, false));
  // The loop below reads both vectors with one index, so their sizes must agree.
  if (trackings.size() != spectra.size()) return fail("ASA Stage-4 channel mismatch");
  KORVANE_TRY_VOID(checkpoint(ctx, AsaStage::Significance, 75));
  std::vector<AsaSignificance> out;
  out.reserve(spectra.size());
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    KORVANE_TRY(AsaSignificance s, compute_asa_significance(spectra[i], trackings[i], significance, ctx));
    out.push_back(std::move(s));
  }
  return out;
}

namespace {

// Opens the recording and runs Stages 1 to 4, closing it before returning.
Result<std::vector<AsaSignificance>> significance_of_recording(const AsaRequest& request,
                                                               const PeakDetectorSettings& detector,
                                                               const PeakTrackerSettings& tracker,
                                                               const SignificanceSettings& significance,
                                                               const AsaProgressContext& ctx, double* resolution) {
  KORVANE_TRY(AsaRecording recording, open_asa_wav(request.file_path));
  // `resolution` is optional. Callers that go on to grouping ask for it, and it is taken here
  // while the recording's metadata is at hand; the metadata is tested first because it is
  // dereferenced next.
  if (resolution) {
    if (!recording.probe.vibration) return fail("Missing ASA vibration metadata");
    *resolution = grouping_resolution(*recording.probe.vibration, request.block_frames);
  }
  // Comes after opening, so a file that cannot be opened is reported before a wrong significance
  // setting.
  KORVANE_TRY_VOID(validate_significance_settings(significance));
  return run_asa_through_significance(recording, request, detector, tracker, significance, ctx);
}

}  // namespace

Result<std::vector<AsaConsolidation>> run_asa_through_consolidation(
    const AsaRequest& request, const PeakDetectorSettings& detector, const PeakTrackerSettings& tracker,
    const SignificanceSettings& significance, const GroupingSettings& grouping, const AsaProgressContext& ctx) {
  // Wrong grouping settings and an early cancellation end the run before the file is opened, not
  // after two passes over it.
  KORVANE_TRY_VOID(validate_grouping_settings(grouping));
  KORVANE_TRY_VOID(check_asa_cancelled(ctx));
  // Set by `significance_of_recording`, which closes the recording before it returns; grouping
  // then needs just this number and the significances.
  double df = 0.0;
  KORVANE_TRY(const std::vector<AsaSignificance> significances,
              significance_of_recording(request, detector, tracker, significance, ctx, &df));
  KORVANE_TRY_VOID(checkpoint(ctx, AsaStage::Grouping, 80));
  std::vector<AsaChannelGroups> groups;
  groups.reserve(significances.size());
  for (const AsaSignificance& s : significances) {
    KORVANE_TRY(AsaChannelGroups g, group_asa_peaks(s, df, grouping, &ctx));
    groups.push_back(std::move(g));
  }
  KORVANE_TRY_VOID(checkpoint(ctx, AsaStage::Consolidation, 87));
  std::vector<AsaConsolidation> out;
  // The loop above adds one group set per significance or returns, so the sizes are equal here and
  // the minimum simply bounds the shared index.
  const std::size_t pairs = std::min(significances.size(), groups.size());
  out.reserve(pairs);
  for (std::size_t i = 0; i < pairs; ++i) {
    KORVANE_TRY(AsaConsolidation c, consolidate_asa_groups(significances[i], groups[i], ctx));
    out.push_back(std::move(c));
  }
  return out;
}

// The full chain with default settings throughout; the request and the progress context are the
// caller's only inputs. The checkpoints rise from 0 to 100 across this function and the ones it
// calls.
Result<AsaPresentation> run_asa_presentation(const AsaRequest& request, const AsaProgressContext& ctx) {
  KORVANE_TRY_VOID(checkpoint(ctx, AsaStage::Spectra, 0));
  const RefinementSettings refinement;
  const ScoringWeights weights;
  // Refinement and weights are used only after consolidation, but checking them here makes a wrong
  // value fail before the long passes over the samples.
  KORVANE_TRY_VOID(validate_refinement_settings(refinement));
  KORVANE_TRY_VOID(validate_scoring_weights(weights));
  KORVANE_TRY(const std::vector<AsaConsolidation> consolidations,
              run_asa_through_consolidation(request, PeakDetectorSettings{}, PeakTrackerSettings{},
                                            SignificanceSettings{}, GroupingSettings{}, ctx));
  KORVANE_TRY_VOID(checkpoint(ctx, AsaStage::Prioritization, 90));
  std::vector<AsaPrioritization> prioritizations;
  prioritizations.reserve(consolidations.size());
  for (const AsaConsolidation& c : consolidations) {
    KORVANE_TRY(AsaPrioritization p, prioritize_asa_groups(c, refinement, ctx));
    prioritizations.push_back(std::move(p));
  }
  KORVANE_TRY_VOID(checkpoint(ctx, AsaStage::Scoring, 94));
  std::vector<AsaScoring> scorings;
  // One prioritization was added per consolidation, so each score is computed from the two results
  // of the same channel.
  const std::size_t pairs = std::min(consolidations.size(), prioritizations.size());
  scorings.reserve(pairs);
  for (std::size_t i = 0; i < pairs; ++i) {
    KORVANE_TRY(AsaScoring s, score_asa_groups(consolidations[i], prioritizations[i], weights, ctx));
    scorings.push_back(std::move(s));
  }
  KORVANE_TRY_VOID(checkpoint(ctx, AsaStage::Presentation, 97));
  // Prioritizations are not passed on; they reach the document through the scores computed from
  // them.
  KORVANE_TRY(AsaPresentation doc, build_asa_presentation(consolidations, scorings, ctx));
  // Sent only once the document exists. If this last report fails, its error is returned in place
  // of the document.
  KORVANE_TRY_VOID(checkpoint(ctx, AsaStage::Presentation, 100));
  return doc;
}

// Stops after detection and needs no second pass, as it works on the spectra alone.
Result<std::vector<AsaPeakDetection>> run_asa_peak_detection(const AsaRequest& request,
                                                             const PeakDetectorSettings& detector) {
  KORVANE_TRY(const std::vector<AsaChannelSpectra> spectra, run_asa_spectra(request));
  std::vector<AsaPeakDetection> out;
  out.reserve(spectra.size());
  for (const AsaChannelSpectra& s : spectra) {
    // No progress context exists on this path, hence the null where the tracking pass gives the
    // address of its own.
    KORVANE_TRY(AsaPeakDetection d, detect_asa_peaks(s, detector, nullptr));
    out.push_back(std::move(d));
  }
  return out;
}

Result<std::vector<AsaPeakTracking>> run_asa_peak_tracking(const AsaRequest& request,
                                                           const PeakDetectorSettings& detector,
                                                           const PeakTrackerSettings& tracker) {
  // Checked before the file is opened, so a wrong tracker setting costs no reading.
  KORVANE_TRY_VOID(validate_peak_tracker_settings(tracker));
  KORVANE_TRY(AsaRecording recording, open_asa_wav(request.file_path));
  KORVANE_TRY(const AsaAnalysisPlan plan, plan_asa_analysis(recording.probe, request));
  const AsaProgressContext none;
  KORVANE_TRY(const std::vector<AsaChannelSpectra> spectra, run_asa_spectra_pass(recording, plan, none));
  // Points are kept here, unlike in the run through significance, so the returned trackings are
  // built with them.
  return run_asa_tracking_pass(recording, plan, spectra, detector, tracker, none, true);
}

Result<std::vector<AsaSignificance>> run_asa_significance(const AsaRequest& request,
                                                          const PeakDetectorSettings& detector,
                                                          const PeakTrackerSettings& tracker,
                                                          const SignificanceSettings& significance) {
  // `significance_of_recording` makes the same check, but after opening the file; doing it here
  // reports a wrong setting first.
  KORVANE_TRY_VOID(validate_significance_settings(significance));
  // The null means no bin spacing is wanted, as no grouping follows.
  return significance_of_recording(request, detector, tracker, significance, AsaProgressContext{}, nullptr);
}

// Groups as `run_asa_through_consolidation` does, with the same bin spacing, but returns the
// groups themselves and takes no progress context.
Result<std::vector<AsaChannelGroups>> run_asa_grouping(const AsaRequest& request, const PeakDetectorSettings& detector,
                                                       const PeakTrackerSettings& tracker,
                                                       const SignificanceSettings& significance,
                                                       const GroupingSettings& grouping) {
  KORVANE_TRY_VOID(validate_grouping_settings(grouping));
  double df = 0.0;
  KORVANE_TRY(const std::vector<AsaSignificance> significances,
              significance_of_recording(request, detector, tracker, significance, AsaProgressContext{}, &df));
  std::vector<AsaChannelGroups> out;
  out.reserve(significances.size());
  for (const AsaSignificance& s : significances) {
    KORVANE_TRY(AsaChannelGroups g, group_asa_peaks(s, df, grouping, nullptr));
    out.push_back(std::move(g));
  }
  return out;
}

}  // namespace korvane::asa
