/*
 * Ties a job ID to a cancel flag while a presentation runs. Registering stores the flag in the
 * registry and hands the same flag to the guard, the run lends it to the pipeline, and the end of
 * the run removes the entry.
 */
#include "commands/asa_job_registry.h"

#include "recorder/asa/asa_pipeline.h"

namespace korvane::commands {

JobRegistry& asa_job_registry() {
  static JobRegistry* registry = new JobRegistry();  // lives until the process ends
  return *registry;
}

Result<JobGuard> register_asa_job(JobRegistry& registry, const std::string& id) {
  CancelFlag flag;
  bool refused = false;
  // Lookup and insertion share one hold of the lock, so two calls with the same ID cannot both
  // pass the check.
  const bool usable = registry.locked([&](JobRegistry::Entries& e) {
    if (id.empty() || e.count(id) != 0) {
      refused = true;
      return;
    }
    flag = make_cancel_flag();
    e.emplace(id, flag);
  });
  if (!usable) return fail("ASA job registry unavailable");
  if (refused) return fail("Empty or duplicate ASA job ID");
  return JobGuard(registry, id, std::move(flag));
}

void release_asa_job(JobGuard& guard) { guard.release(); }

Result<asa::AsaPresentation> run_registered_asa_job(JobGuard& guard, const asa::AsaRequest& request,
                                                    AsaProgressRelay& relay) {
  asa::AsaProgressContext ctx;
  ctx.callback = [&relay](const asa::AsaProgressUpdate& u) {
    return send_asa_progress(relay, u.stage, u.percent, u.blocks);
  };
  // A bare pointer: the guard has to keep the flag alive until the pipeline returns.
  ctx.cancel = guard.flag().get();
  Result<asa::AsaPresentation> outcome = asa::run_asa_presentation(request, ctx);
  // Removing the entry and reading the flag under one hold of the lock decides every cancel once.
  bool cancelled = false;
  const bool usable = guard.registry().locked([&](JobRegistry::Entries& e) {
    if (std::optional<std::string> id = guard.take_id()) e.erase(*id);
    cancelled = is_cancelled(guard.flag());
  });
  // An unavailable registry outranks a cancel, and a cancel outranks the outcome: a presentation
  // that succeeded is still dropped if its flag was set before the entry was removed.
  if (!usable) return fail("ASA job registry unavailable");
  if (cancelled) return fail(std::string(asa::kAsaCancelled));
  return outcome;
}

Result<void> cancel_asa_job(const std::string& id, JobRegistry& registry) {
  if (!registry.cancel(id)) return fail("ASA job registry unavailable");
  return {};
}

}  // namespace korvane::commands
