// Job registries and cancellation: a process-wide, mutex-guarded map from job identifier to
// `CancelFlag` for each kind of cancellable job, and the guard that ties a registration to its
// job. A registry whose lock holder failed (an exception escaped while it held the lock) is
// unusable from then on. The statistics registry: registering a job sets the flag of every job
// already registered; the guard's release removes the registration; a cancel sets one job's flag.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/job_control.h"
#include "core/result.h"

namespace korvane::commands {

class JobRegistry {
 public:
  using Entries = std::map<std::string, CancelFlag>;

  // Runs `fn(entries)` under the lock and returns true; false when the registry is unusable.
  // An exception that escapes `fn` marks the registry unusable and propagates.
  template <typename F>
  bool locked(F&& fn) {
    std::lock_guard lock(mutex_);
    if (unusable_) return false;
    try {
      fn(entries_);
    } catch (...) {
      unusable_ = true;
      throw;
    }
    return true;
  }

  bool contains(const std::string& id);
  // Sets the flag of the job registered under `id` (an unknown identifier is no error); false
  // when the registry is unusable.
  bool cancel(const std::string& id);

 private:
  std::mutex mutex_;
  bool unusable_ = false;
  Entries entries_;
};

// Ties a registration to its job: released when the job ends, however it ends.
class JobGuard {
 public:
  JobGuard(JobRegistry& registry, std::string id, CancelFlag flag)
      : registry_(&registry), id_(std::move(id)), flag_(std::move(flag)) {}
  JobGuard(JobGuard&& other) noexcept
      : registry_(other.registry_), id_(std::exchange(other.id_, std::nullopt)), flag_(std::move(other.flag_)) {}
  JobGuard& operator=(JobGuard&&) = delete;
  JobGuard(const JobGuard&) = delete;
  ~JobGuard() { release(); }

  JobRegistry& registry() const { return *registry_; }
  const CancelFlag& flag() const { return flag_; }
  // The identifier while the guard still holds it.
  const std::optional<std::string>& id() const { return id_; }
  std::optional<std::string> take_id() { return std::exchange(id_, std::nullopt); }
  // Removes the registration if the identifier is still held (once); silent when the registry
  // is unusable.
  void release() noexcept;

 private:
  JobRegistry* registry_;
  std::optional<std::string> id_;
  CancelFlag flag_;
};

JobRegistry& statistics_job_registry();

// "Statistics job registry unavailable", "Duplicate statistics job", or the guard of a new
// registration (after setting the flag of every job already registered).
Result<JobGuard> register_statistics_job(const std::string& id, JobRegistry& registry = statistics_job_registry());
void release_statistics_job(JobGuard& guard);
// Sets the flag of the job registered under `id`; silent otherwise.
void cancel_statistics_job(const std::string& id, JobRegistry& registry = statistics_job_registry());

}  // namespace korvane::commands
