/*
 * Turns recorder arguments into jobs. Arguments are decoded while the command is being called, so
 * a bad one fails before a Job exists; the returned closure owns its request and settings and does
 * not touch `args` again. The spectra, detection, tracking, significance and grouping commands
 * differ in how far down the stage chain they go, each deeper one passing one more settings record
 * to its pipeline call. The presentation command takes no settings, but can register its job under
 * an ID, which is what the cancel command works with.
 */
#include "commands/asa_commands.h"

#include "commands/asa_job_registry.h"
#include "commands/progress_messages.h"
#include "commands/wire/asa_wire.h"
#include "recorder/asa/asa_pipeline.h"

namespace korvane::commands {

using namespace korvane::asa;

namespace {

// The order of the reads decides which error is reported when several values are bad.
Result<AsaRequest> decode_asa_request(Args& args) {
  AsaRequest r;
  KORVANE_TRY(r.file_path, args.text("filePath"));
  KORVANE_TRY(r.block_frames, args.count("blockFrames"));
  KORVANE_TRY(r.step_frames, args.count("stepFrames"));
  KORVANE_TRY(r.target, args.text("target"));
  KORVANE_TRY(r.band_low_hz, args.number("bandLowHz"));
  KORVANE_TRY(r.band_high_hz, args.number("bandHighHz"));
  KORVANE_TRY(r.integration_floor_hz, args.number("integrationFloorHz"));
  return r;
}

// A settings argument; absent or null is the whole record of defaults.
template <class S, std::size_t N>
Result<S> decode_settings_arg(Args& args, std::string_view key, std::string_view name,
                              const SettingsField<S> (&fields)[N]) {
  KORVANE_TRY(const std::optional<S> s, args.optional_settings(key, name, fields, S{}));
  return s.value_or(S{});
}

// The settings of the stages a command runs, in stage order: `stages` of detector, tracker,
// significance and grouping; the detector's key is `detector_key`.
struct StageSettings {
  PeakDetectorSettings detector;
  PeakTrackerSettings tracker;
  SignificanceSettings significance;
  GroupingSettings grouping;
};
// Reads the records one after another and stops after the stage asked for. The later records keep
// their defaults and their arguments are not looked at: with `stages` 2, a malformed
// `significanceSettings` goes unnoticed here. Any value below 2 reads the detector record alone.
Result<StageSettings> decode_stage_settings(Args& args, int stages, std::string_view detector_key = "peakSettings") {
  StageSettings s;
  KORVANE_TRY(s.detector,
              decode_settings_arg(args, detector_key, kPeakDetectorSettingsName, kPeakDetectorSettingsFields));
  if (stages < 2) return s;
  KORVANE_TRY(s.tracker,
              decode_settings_arg(args, "trackingSettings", kPeakTrackerSettingsName, kPeakTrackerSettingsFields));
  if (stages < 3) return s;
  KORVANE_TRY(s.significance, decode_settings_arg(args, "significanceSettings", kSignificanceSettingsName,
                                                  kSignificanceSettingsFields));
  if (stages < 4) return s;
  KORVANE_TRY(s.grouping,
              decode_settings_arg(args, "groupingSettings", kGroupingSettingsName, kGroupingSettingsFields));
  return s;
}

// The `write_json` overload is picked by the item type, so one template serves the result lists of
// all the stages. An empty vector still gives an array.
template <typename T>
std::string write_list(const std::vector<T>& items) {
  JsonWriter w;
  w.begin_array();
  for (const T& item : items) write_json(w, item);
  w.end_array();
  return w.take();
}

}  // namespace

// A success replies the JSON text null and tells nothing about the job; whether it ended as
// cancelled shows in that job's own result.
Result<std::string> recorder_cancel_asa(Args& args, CommandContext&) {
  KORVANE_TRY(const std::string id, args.text("jobId"));
  KORVANE_TRY_VOID(cancel_asa_job(id));
  return std::string("null");
}

Result<Job> recorder_read_asa_spectra(Args& args, CommandContext&) {
  KORVANE_TRY(AsaRequest request, decode_asa_request(args));
  // The request is moved into the closure because the job runs from its own copy of the data, not
  // from this call's locals.
  return Job([request = std::move(request)]() -> Result<std::string> {
    KORVANE_TRY(const std::vector<AsaChannelSpectra> spectra, run_asa_spectra(request));
    return write_list(spectra);
  });
}

Result<Job> recorder_detect_asa_peaks(Args& args, CommandContext&) {
  KORVANE_TRY(AsaRequest request, decode_asa_request(args));
  // The detector record arrives under `settings` here, while the deeper commands read it from
  // `peakSettings`.
  KORVANE_TRY(const StageSettings s, decode_stage_settings(args, 1, "settings"));
  return Job([request = std::move(request), s]() -> Result<std::string> {
    KORVANE_TRY(const std::vector<AsaPeakDetection> detections, run_asa_peak_detection(request, s.detector));
    return write_list(detections);
  });
}

// No detections from an earlier command are passed in: the pipeline gets the request and the
// settings of both stages. A client that wants tracks matching peaks it already shows must send
// the same detector settings again.
Result<Job> recorder_track_asa_peaks(Args& args, CommandContext&) {
  KORVANE_TRY(AsaRequest request, decode_asa_request(args));
  KORVANE_TRY(const StageSettings s, decode_stage_settings(args, 2));
  return Job([request = std::move(request), s]() -> Result<std::string> {
    KORVANE_TRY(const std::vector<AsaPeakTracking> trackings, run_asa_peak_tracking(request, s.detector, s.tracker));
    return write_list(trackings);
  });
}

Result<Job> recorder_read_asa_significance(Args& args, CommandContext&) {
  KORVANE_TRY(AsaRequest request, decode_asa_request(args));
  KORVANE_TRY(const StageSettings s, decode_stage_settings(args, 3));
  return Job([request = std::move(request), s]() -> Result<std::string> {
    KORVANE_TRY(const std::vector<AsaSignificance> result,
                run_asa_significance(request, s.detector, s.tracker, s.significance));
    return write_list(result);
  });
}

Result<Job> recorder_read_asa_groups(Args& args, CommandContext&) {
  KORVANE_TRY(AsaRequest request, decode_asa_request(args));
  KORVANE_TRY(const StageSettings s, decode_stage_settings(args, 4));
  return Job([request = std::move(request), s]() -> Result<std::string> {
    KORVANE_TRY(const std::vector<AsaChannelGroups> result,
                run_asa_grouping(request, s.detector, s.tracker, s.significance, s.grouping));
    return write_list(result);
  });
}

Result<Job> recorder_read_asa_presentation(Args& args, CommandContext& ctx) {
  KORVANE_TRY(AsaRequest request, decode_asa_request(args));
  KORVANE_TRY(std::optional<std::string> id, args.optional_text("jobId"));
  KORVANE_TRY(const std::optional<std::uint32_t> channel, args.optional_channel("progress"));
  // Both or neither: the relay needs the channel to send on and the ID to go with it.
  if (id.has_value() != channel.has_value()) return fail("ASA job ID and progress channel must be supplied together");
  // Without an ID the job is not registered and runs with an empty progress context, so it reports
  // no progress and cannot be cancelled by ID.
  if (!id) {
    return Job([request = std::move(request)]() -> Result<std::string> {
      KORVANE_TRY(AsaPresentation doc, run_asa_presentation(request, AsaProgressContext{}));
      return asa_presentation_json(std::move(doc));
    });
  }
  ProgressChannel progress{ctx.page, *channel};
  // Registering here rather than inside the job refuses a duplicate ID before a Job is made, and
  // lets a cancel find the entry before the job has started. The ID is moved from only afterwards,
  // in the capture.
  KORVANE_TRY(JobGuard guard, register_asa_job(asa_job_registry(), *id));
  // The closure is mutable because the run takes the guard by non-const reference and takes the ID
  // out of it.
  return Job([guard = std::move(guard), progress = std::move(progress), id = std::move(*id),
              request = std::move(request)]() mutable -> Result<std::string> {
    AsaProgressRelay relay(progress, id);
    KORVANE_TRY(AsaPresentation doc, run_registered_asa_job(guard, request, relay));
    // The final 100 % message goes out only for a job that succeeded and left the registry.
    KORVANE_TRY_VOID(send_held_asa_final(relay));
    return asa_presentation_json(std::move(doc));
  });
}

}  // namespace korvane::commands
