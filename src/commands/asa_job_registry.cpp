#include "commands/asa_job_registry.h"

#include "recorder/asa/asa_pipeline.h"

namespace korvane::commands {

JobRegistry& asa_job_registry() {
  static JobRegistry* registry = new JobRegistry();  // lives until the process ends
  return *registry;
}

void AsaJobGuard::release() noexcept {
  if (!id_) return;
  const std::string id = *std::exchange(id_, std::nullopt);
  try {
    registry_->locked([&](JobRegistry::Entries& e) { e.erase(id); });
  } catch (...) {
    // Erasing does not throw; a release never fails.
  }
}

Result<AsaJobGuard> register_asa_job(JobRegistry& registry, const std::string& id) {
  CancelFlag flag;
  bool refused = false;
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
  return AsaJobGuard(registry, id, std::move(flag));
}

void release_asa_job(AsaJobGuard& guard) { guard.release(); }

Result<asa::AsaPresentation> run_registered_asa_job(AsaJobGuard& guard, const asa::AsaRequest& request,
                                                    AsaProgressRelay& relay) {
  asa::AsaProgressContext ctx;
  ctx.callback = [&relay](const asa::AsaProgressUpdate& u) {
    return send_asa_progress(relay, u.stage, u.percent, u.blocks);
  };
  ctx.cancel = guard.flag().get();
  Result<asa::AsaPresentation> outcome = asa::run_asa_presentation(request, ctx);
  // Removing the entry and reading the flag under one hold of the lock decides every cancel once.
  bool cancelled = false;
  const bool usable = guard.registry().locked([&](JobRegistry::Entries& e) {
    if (std::optional<std::string> id = guard.take_id()) e.erase(*id);
    cancelled = is_cancelled(guard.flag());
  });
  if (!usable) return fail("ASA job registry unavailable");
  if (cancelled) return fail(std::string(asa::kAsaCancelled));
  return outcome;
}

Result<void> cancel_asa_job(const std::string& id, JobRegistry& registry) {
  const bool usable = registry.locked([&](JobRegistry::Entries& e) {
    if (auto it = e.find(id); it != e.end()) it->second->store(true, std::memory_order_relaxed);
  });
  if (!usable) return fail("ASA job registry unavailable");
  return {};
}

}  // namespace korvane::commands
