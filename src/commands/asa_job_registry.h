// The registry of cancellable ASA presentation jobs: a job identifier → `CancelFlag` map of its
// own (registering cancels nothing, an empty or taken identifier is refused), the guard that ties
// a registration to its job, the registered run that ends the registration and applies a
// cancellation exactly once, and the cancel operation of `recorder_cancel_asa`.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "commands/job_registries.h"
#include "commands/progress_messages.h"
#include "core/result.h"
#include "recorder/asa/asa_request.h"
#include "recorder/asa/presentation.h"

namespace korvane::commands {

JobRegistry& asa_job_registry();

class AsaJobGuard {
 public:
  AsaJobGuard(JobRegistry& registry, std::string id, CancelFlag flag)
      : registry_(&registry), id_(std::move(id)), flag_(std::move(flag)) {}
  AsaJobGuard(AsaJobGuard&& other) noexcept
      : registry_(other.registry_), id_(std::exchange(other.id_, std::nullopt)), flag_(std::move(other.flag_)) {}
  AsaJobGuard& operator=(AsaJobGuard&&) = delete;
  AsaJobGuard(const AsaJobGuard&) = delete;
  ~AsaJobGuard() { release(); }

  JobRegistry& registry() const { return *registry_; }
  const CancelFlag& flag() const { return flag_; }
  // The identifier while the guard still holds it.
  const std::optional<std::string>& id() const { return id_; }
  std::optional<std::string> take_id() { return std::exchange(id_, std::nullopt); }
  // Removes the registration if the identifier is still held; silent when the registry is unusable.
  void release() noexcept;

 private:
  JobRegistry* registry_;
  std::optional<std::string> id_;
  CancelFlag flag_;
};

// "ASA job registry unavailable", "Empty or duplicate ASA job ID", or the new registration's guard.
Result<AsaJobGuard> register_asa_job(JobRegistry& registry, const std::string& id);
void release_asa_job(AsaJobGuard& guard);

// Runs the full analysis with the relay as progress callback and the guard's flag, then ends the
// registration; a flag set by then makes the outcome "ASA analysis cancelled".
Result<asa::AsaPresentation> run_registered_asa_job(AsaJobGuard& guard, const asa::AsaRequest& request,
                                                    AsaProgressRelay& relay);

// Sets the flag of the ASA job registered under `id`; an unknown identifier is no error.
Result<void> cancel_asa_job(const std::string& id, JobRegistry& registry = asa_job_registry());

}  // namespace korvane::commands
