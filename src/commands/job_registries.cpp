/*
 * Implements the locked registry operations and the life of a statistics registration. Registering
 * stores a flag that the registry and the guard share; a cancel sets it through the registry, the
 * job reads it through the guard, and releasing the guard erases the entry.
 */
#include "commands/job_registries.h"

namespace korvane::commands {

bool JobRegistry::contains(const std::string& id) {
  bool found = false;
  locked([&](Entries& e) { found = e.count(id) != 0; });
  return found;
}

bool JobRegistry::cancel(const std::string& id) {
  return locked([&](Entries& e) {
    if (auto it = e.find(id); it != e.end()) it->second->store(true, std::memory_order_relaxed);
  });
}

JobRegistry& statistics_job_registry() {
  static JobRegistry* registry = new JobRegistry();  // lives until the process ends
  return *registry;
}

void JobGuard::release() noexcept {
  if (!id_) return;
  // The identifier is given up before the lock is taken, so a second release, or the destructor
  // after an explicit one, returns at once.
  const std::string id = *std::exchange(id_, std::nullopt);
  try {
    registry_->locked([&](JobRegistry::Entries& e) { e.erase(id); });
  } catch (...) {
    // Erasing does not throw; a release never fails.
  }
}

Result<JobGuard> register_statistics_job(const std::string& id, JobRegistry& registry) {
  CancelFlag flag = make_cancel_flag();
  bool duplicate = false;
  const bool usable = registry.locked([&](JobRegistry::Entries& e) {
    // Checked first, so a refused duplicate cancels nothing.
    if (e.count(id)) {
      duplicate = true;
      return;
    }
    // Runs before the new entry is added, or the new job would cancel itself: with A registered,
    // registering B sets A's flag and leaves B's clear.
    for (auto& [other, other_flag] : e) other_flag->store(true, std::memory_order_relaxed);
    e.emplace(id, flag);
  });
  if (!usable) return fail("Statistics job registry unavailable");
  if (duplicate) return fail("Duplicate statistics job");
  return JobGuard(registry, id, std::move(flag));
}

void release_statistics_job(JobGuard& guard) { guard.release(); }

void cancel_statistics_job(const std::string& id, JobRegistry& registry) { registry.cancel(id); }

}  // namespace korvane::commands
