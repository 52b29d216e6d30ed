/*
 * Takes a request from lookup to its single reply. A sync command runs on the calling thread and
 * is answered before `handle_invoke` returns. An async command is decoded and prepared on the
 * calling thread, and its job then goes to the pool, where `run_job` sends the reply. Returned
 * failures reach the page as they are, while escaped exceptions become "panicked" texts, so
 * neither leaves a taken request unanswered.
 */
#include "commands/dispatcher.h"

#include <exception>
#include <optional>

#include "commands/command_table.h"

namespace korvane::commands {

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

// The atomic increment gives concurrent callers different numbers; the first task is 1.
std::uint64_t next_task_id() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

void run_job(WorkerPool& pool, std::uint64_t task_id, std::string_view prefix, Job job,
             std::shared_ptr<Responder> responder) {
  // `Job` is move-only, and both callables given to the pool need it: one to run it, the other to
  // drop it unrun. They share it through this pointer.
  auto shared_job = std::make_shared<Job>(std::move(job));
  const std::string task = "task " + std::to_string(task_id);
  std::string pre(prefix);
  pool.submit(WorkerPool::Work{[shared_job, responder, pre, task] {
                                 // The job (and whatever it owns, such as a registration) ends before the reply is
                                 // sent.
                                 Job local = std::move(*shared_job);
                                 // Stays empty when the job throws, which is how the code below
                                 // tells an exception from a failure the job returned.
                                 std::optional<Result<std::string>> outcome;
                                 std::string failure;
                                 try {
                                   outcome.emplace(local());
                                 } catch (const std::exception& e) {
                                   failure = pre + task + " panicked with message " + debug_quote(e.what());
                                 } catch (...) {
                                   failure = pre + task + " panicked";
                                 }
                                 // Destroys the job's captures, among them a job guard that an
                                 // exception left unreleased. If the reply went first, a page that
                                 // reused its job ID at once could be told "Duplicate statistics
                                 // job".
                                 local = Job{};
                                 if (!outcome) {
                                   responder->reject(std::move(failure));
                                 } else if (outcome->ok()) {
                                   responder->resolve(std::move(*outcome).value());
                                 } else {
                                   responder->reject(std::move(*outcome).take_failure().message);
                                 }
                               },
                               [shared_job, responder, pre, task] {
                                 *shared_job = Job{};
                                 // The job is dropped on the line before, so its registration is
                                 // gone by the time the page hears of the cancellation.
                                 responder->reject(pre + task + " was cancelled");
                               }});
}

namespace {
// The arguments of `request`, as its transport hands them over.
Args args_of(Request& request) {
  // Raw bytes are tested first and win over the well-formed mark. The other two branches move the
  // body out, so a request can be decoded only once.
  if (request.raw_bytes) return Args(request.command, Args::RawBytes{});
  if (request.body_well_formed) return Args(request.command, std::move(request.body), Args::WellFormed{});
  return Args(request.command, std::move(request.body));
}
}  // namespace

void run_sync(const CommandEntry& entry, Request& request, const StartupFileState& startup, Responder& responder) {
  // A failure that escapes the command (out of memory included) ends only this command.
  std::optional<Result<std::string>> reply;
  std::string failure;
  try {
    Args args = args_of(request);
    // The context holds references to the startup state and to the request's page, so both must
    // outlive the command's call.
    CommandContext ctx{startup, request.page};
    reply.emplace(entry.sync(args, ctx));
  } catch (const std::exception& e) {
    failure = "command " + std::string(entry.name) + " panicked with message " + debug_quote(e.what());
  } catch (...) {
    failure = "command " + std::string(entry.name) + " panicked";
  }
  if (!reply) {
    responder.reject(std::move(failure));
  } else if (reply->ok()) {
    responder.resolve(std::move(*reply).value());
  } else {
    responder.reject(std::move(*reply).take_failure().message);
  }
}

bool Dispatcher::handle_invoke(Request& request) {
  const CommandEntry* entry = find_command(request.command);
  // The responder is still in the request here, so the caller can send the "not found" reply
  // itself.
  if (!entry) return false;
  std::shared_ptr<Responder> responder = std::move(request.responder);
  if (entry->sync) {
    run_sync(*entry, request, *startup_, *responder);
    return true;
  }
  // Numbered before the preparation, so a throw there and a throw in the job give the same form of
  // text, such as "RPM worker: task 7 panicked".
  const std::uint64_t task_id = next_task_id();
  std::optional<Result<Job>> prepared;
  try {
    // `args` and `ctx` end with this block, so the returned job must own whatever it needs later.
    Args args = args_of(request);
    CommandContext ctx{*startup_, request.page};
    prepared.emplace(entry->async(args, ctx));
  } catch (const std::exception& e) {
    responder->reject(std::string(entry->worker_prefix) + "task " + std::to_string(task_id) +
                      " panicked with message " + debug_quote(e.what()));
    return true;
  } catch (...) {
    responder->reject(std::string(entry->worker_prefix) + "task " + std::to_string(task_id) + " panicked");
    return true;
  }
  Result<Job> job = std::move(*prepared);
  if (!job.ok()) {
    // A returned failure, such as a bad argument, is passed on without the worker prefix or task
    // number.
    responder->reject(std::move(job).take_failure().message);
    return true;
  }
  run_job(pool_, task_id, entry->worker_prefix, std::move(job).value(), std::move(responder));
  return true;
}

}  // namespace korvane::commands
