/*
 * Connects the recorder's readers to the command interface. The sync commands do their work during
 * the call. The async ones only decode arguments and return a job that owns them, so file reading
 * happens on a pool thread. The A/V/D statistics command also registers its job, which lets
 * `recorder_cancel_statistics` reach it by ID.
 */
#include "commands/recorder_commands.h"

#include "commands/job_registries.h"
#include "commands/request.h"
#include "recorder/block_statistics.h"
#include "recorder/tacho_processing.h"
#include "recorder/wav_probe.h"
#include "recorder/wav_reader.h"

namespace korvane::commands {

using namespace korvane::recorder;

Result<std::string> recorder_read_wav_block(Args& args, CommandContext&) {
  KORVANE_TRY(std::string path, args.text("filePath"));
  KORVANE_TRY(const std::uint64_t start, args.count("startFrame"));
  KORVANE_TRY(const std::uint64_t count, args.count("frameCount"));
  KORVANE_TRY(const std::optional<std::vector<std::uint16_t>> selected, args.optional_u16_array("selectedChannels"));
  KORVANE_TRY(const bool include_tacho, args.boolean("includeTacho"));
  // The probe supplies the file's layout to the block read, so a file that cannot be probed fails
  // before any frames are read.
  KORVANE_TRY(const WavProbe probe, probe_wav_file(path));
  KORVANE_TRY(const WavBlock block, read_wav_block(path, probe, start, count, selected, include_tacho));
  return wav_block_json(block);
}

Result<std::string> recorder_cancel_statistics(Args& args, CommandContext&) {
  KORVANE_TRY(const std::string id, args.text("jobId"));
  cancel_statistics_job(id);
  // The reply must be JSON text, so a command without a result answers `null`. An unknown ID gets
  // the same answer.
  return std::string("null");
}

Result<Job> recorder_read_rpm(Args& args, CommandContext&) {
  KORVANE_TRY(std::string path, args.text("filePath"));
  KORVANE_TRY(const std::optional<std::uint32_t> ppr, args.optional_count32("pulsesPerRevolution"));
  // The path is moved into the job because the arguments are gone when it runs. A missing pulse
  // count becomes 1, one pulse per revolution.
  return Job([path = std::move(path), ppr = ppr.value_or(1)]() -> Result<std::string> {
    KORVANE_TRY(const RpmResult r, read_tacho_rpm(path, ppr, true));
    return rpm_result_json(r);
  });
}

Result<Job> recorder_read_statistics(Args& args, CommandContext&) {
  KORVANE_TRY(std::string path, args.text("filePath"));
  KORVANE_TRY(const std::uint64_t block, args.count("blockFrames"));
  KORVANE_TRY(const std::uint64_t step, args.count("stepFrames"));
  KORVANE_TRY(const std::optional<std::uint32_t> ppr, args.optional_count32("pulsesPerRevolution"));
  return Job([path = std::move(path), block, step, ppr = ppr.value_or(1)]() -> Result<std::string> {
    KORVANE_TRY(const BlockStatisticsTable t, read_block_statistics(path, block, step, ppr));
    return block_statistics_table_json(t);
  });
}

Result<Job> recorder_read_avd_statistics(Args& args, CommandContext& ctx) {
  KORVANE_TRY(std::string id, args.text("jobId"));
  KORVANE_TRY(std::string path, args.text("filePath"));
  KORVANE_TRY(const std::uint64_t block, args.count("blockFrames"));
  KORVANE_TRY(const std::uint64_t step, args.count("stepFrames"));
  KORVANE_TRY(const std::optional<std::uint32_t> ppr, args.optional_count32("pulsesPerRevolution"));
  KORVANE_TRY(const double floor, args.number("integrationFloor"));
  KORVANE_TRY(const std::uint32_t channel, args.channel("progress"));
  // Copies the shared pointer to the page; the context's reference to it would not last until the
  // job runs.
  ProgressChannel progress{ctx.page, channel};
  // Registration comes after all decoding because it cancels the jobs already registered, and a
  // call with a bad argument must not do that. It happens before the job is queued, so a cancel
  // that arrives while the job still waits finds it.
  KORVANE_TRY(JobGuard guard, register_statistics_job(id));
  // The job's lambda is not mutable, so a guard captured by value would be const and could not be
  // released. The pointer gives the job access to a guard it can change.
  auto shared_guard = std::make_shared<JobGuard>(std::move(guard));
  return Job([guard = std::move(shared_guard), progress = std::move(progress), path = std::move(path), block, step,
              ppr = ppr.value_or(1), floor]() -> Result<std::string> {
    // Built when the job starts running, so time spent in the queue does not count for the
    // throttle.
    StatisticsProgressContext context{guard->flag(), ProgressThrottle::started_now(),
                                      [&progress](std::string json) { return progress.send(std::move(json)); }};
    Result<std::string> text = read_avd_block_statistics_json(path, block, step, ppr, floor, context);
    // Reached on success and on a returned failure alike. If the read throws, the guard's
    // destructor removes the registration when the job is destroyed.
    release_statistics_job(*guard);
    return text;
  });
}

}  // namespace korvane::commands
