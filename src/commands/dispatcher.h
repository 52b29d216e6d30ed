// The command dispatcher: matches a request's command name against the command table, decodes
// the arguments and replies (sync commands), or starts a task whose job runs on the worker pool
// (recording commands). A name outside the table is not taken: the transport then answers
// "Command {} not found".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "commands/request.h"
#include "commands/startup_file.h"
#include "commands/worker_pool.h"
#include "core/json_args.h"
#include "core/result.h"

namespace korvane::commands {

// What a command function receives besides its arguments.
struct CommandContext {
  const StartupFileState& startup;
  const std::shared_ptr<CallingPage>& page;
};

// A job of a recording command: owns its inputs, runs on a pool thread, returns the JSON text of
// its reply record or a message.
class Job {
 public:
  Job() = default;
  template <typename F>
  Job(F f) : impl_(std::make_unique<Impl<F>>(std::move(f))) {}  // NOLINT: implicit by design
  Result<std::string> operator()() { return impl_->run(); }
  explicit operator bool() const { return impl_ != nullptr; }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual Result<std::string> run() = 0;
  };
  template <typename F>
  struct Impl final : Base {
    explicit Impl(F f) : fn(std::move(f)) {}
    Result<std::string> run() override { return fn(); }
    F fn;
  };
  std::unique_ptr<Base> impl_;
};

// A sync command: decodes its arguments in table order and returns the reply's JSON text.
using SyncCommand = Result<std::string> (*)(Args& args, CommandContext& ctx);
// A recording command's task: decodes its arguments, makes its preparation and returns its job.
using AsyncCommand = Result<Job> (*)(Args& args, CommandContext& ctx);

struct CommandEntry {
  std::string_view name;
  SyncCommand sync = nullptr;
  AsyncCommand async = nullptr;
  std::string_view worker_prefix = {};  // async only, e.g. "RPM worker: "
};

// The entry of `name`, or nullptr when no built command has that exact name.
const CommandEntry* find_command(std::string_view name);

class Dispatcher {
 public:
  Dispatcher(std::shared_ptr<const StartupFileState> startup, WorkerPool& pool)
      : startup_(std::move(startup)), pool_(pool) {}

  // Takes the request and returns true after replying (sync) or starting its task (async);
  // returns false, leaving the request unanswered, when the name is no command.
  bool handle_invoke(Request& request);

 private:
  std::shared_ptr<const StartupFileState> startup_;
  WorkerPool& pool_;
};

// The reply text of a request that handle_invoke did not take.
std::string command_not_found(std::string_view name);

// Runs `job` as the task `task_id` of a command with `prefix`, replying through `responder`.
// Exposed for tests of the failure texts.
void run_job(WorkerPool& pool, std::uint64_t task_id, std::string_view prefix, Job job,
             std::shared_ptr<Responder> responder);
std::uint64_t next_task_id();
// Runs the sync command of `entry` on `request` and replies through `responder`; a failure that
// escapes the command is the reply "command {name} panicked with message {text}" (or "command
// {name} panicked" without a text). Exposed for tests of the failure texts.
void run_sync(const CommandEntry& entry, Request& request, const StartupFileState& startup, Responder& responder);

}  // namespace korvane::commands
