// The registry of cancellable ASA presentation jobs: a job identifier → `CancelFlag` map of its
// own (registering cancels nothing, an empty or taken identifier is refused), the registered run
// that ends the registration and applies a cancellation exactly once, and the cancel operation of
// `recorder_cancel_asa`.
#pragma once

#include <string>

#include "commands/job_registries.h"
#include "commands/progress_messages.h"
#include "core/result.h"
#include "recorder/asa/asa_request.h"
#include "recorder/asa/presentation.h"

namespace korvane::commands {

JobRegistry& asa_job_registry();

// "ASA job registry unavailable", "Empty or duplicate ASA job ID", or the new registration's guard.
Result<JobGuard> register_asa_job(JobRegistry& registry, const std::string& id);
void release_asa_job(JobGuard& guard);

// Runs the full analysis with the relay as progress callback and the guard's flag, then ends the
// registration; a flag set by then makes the outcome "ASA analysis cancelled".
Result<asa::AsaPresentation> run_registered_asa_job(JobGuard& guard, const asa::AsaRequest& request,
                                                    AsaProgressRelay& relay);

// Sets the flag of the ASA job registered under `id`; an unknown identifier is no error.
Result<void> cancel_asa_job(const std::string& id, JobRegistry& registry = asa_job_registry());

}  // namespace korvane::commands
