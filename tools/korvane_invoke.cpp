// korvane-invoke: the command dispatcher on the command line, for scripts, benchmarks and tests.
//
//   korvane-invoke COMMAND ['JSON-ARGS']
//       Prints the success reply (JSON) on stdout and exits 0, or the error text on stderr and
//       exits 1. Progress-channel messages go to stderr, one JSON line each.
//   korvane-invoke --stdio [ARGS...]
//       Reads one request a line, {"id":…,"cmd":…,"args":…} (or "rawBytes":true for a byte
//       payload), and writes one line per reply, {"id":…,"ok":true,"value":…} or
//       {"id":…,"ok":false,"error":"…"}, and per channel message, {"channel":N,"message":…}.
//       A line {"closeChannel":N} closes channel N, as a page does when it drops it (reply
//       null). A line {"holdChannels":true} holds every job at its next channel message, once
//       that message is written, until a line {"holdChannels":false} (reply null each): a test
//       can act while a job is surely still running.
//       Every line gets exactly one reply: a line that is no such request gets the error
//       "malformed request: …", with the id as written when the line has a well-formed one,
//       else null. An id that is not valid UTF-8 is not well-formed: its line gets the error
//       "malformed request: `id` must be valid UTF-8". Every line written is valid UTF-8. The
//       tool ends when its input does (after the last reply) or, at once, when its output is
//       closed.
//       ARGS are the process arguments the startup file is taken from.
//   korvane-invoke --file-kinds
//       Prints the table of file kinds by extension as JSON, [{"extension":…,"pageRoute":…}, …]
//       in the table's order: the page tests check the page's opening of files against it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatcher.h"
#include "core/huge_pages.h"
#include "core/json_scan.h"
#include "core/json_writer.h"
#include "core/save_rollback.h"
#include "core/text.h"
#include "readers/file_kinds.h"

using namespace korvane;
using namespace korvane::commands;

namespace {

std::mutex g_out_mutex;
// In --stdio mode a reader that closed its end of the output has gone: the tool then ends at
// once, with nothing left to say to anyone.
bool g_stdout_closed_ends_process = false;

// Writes one line of these pieces, without joining them first (a reply can be tens of MB);
// false when it could not be written.
bool write_line(FILE* f, std::initializer_list<std::string_view> pieces) {
  std::lock_guard lock(g_out_mutex);
  bool written = true;
  for (std::string_view piece : pieces)
    written = written && std::fwrite(piece.data(), 1, piece.size(), f) == piece.size();
  written = written && std::fputc('\n', f) != EOF && std::fflush(f) == 0;
  if (!written && f == stdout && g_stdout_closed_ends_process) std::_Exit(0);
  return written;
}
bool write_line(FILE* f, const std::string& line) { return write_line(f, {std::string_view(line)}); }

// Counts replies still outstanding so that the tool waits for every async job.
struct Outstanding {
  std::mutex m;
  std::condition_variable cv;
  int count = 0;
  void add() {
    std::lock_guard l(m);
    ++count;
  }
  void done() {
    std::lock_guard l(m);
    --count;
    cv.notify_all();
  }
  void wait() {
    std::unique_lock l(m);
    cv.wait(l, [&] { return count == 0; });
  }
};

class LinePage final : public CallingPage {
 public:
  explicit LinePage(FILE* out) : out_(out) {}
  Result<void> send_channel(std::uint32_t channel, std::string json) override {
    {
      std::lock_guard lock(mutex_);
      if (closed_.count(channel)) return fail("the page's channel " + std::to_string(channel) + " is closed");
    }
    std::string line = "{\"channel\":" + std::to_string(channel) + ",\"message\":" + json + "}";
    write_line(out_, line);
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return !held_; });
    return {};
  }
  void close(std::uint32_t channel) {
    std::lock_guard lock(mutex_);
    closed_.insert(channel);
  }
  void hold(bool held) {
    std::lock_guard lock(mutex_);
    held_ = held;
    if (!held) released_.notify_all();
  }

 private:
  FILE* out_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::set<std::uint32_t> closed_;
};

class OneShotResponder final : public Responder {
 public:
  OneShotResponder(Outstanding& o, int& exit_code) : o_(o), exit_code_(exit_code) {}
  void resolve(std::string json) override {
    if (!write_line(stdout, json)) exit_code_ = 1;
    o_.done();
  }
  void reject(std::string message) override {
    write_line(stderr, message);
    exit_code_ = 1;
    o_.done();
  }

 private:
  Outstanding& o_;
  int& exit_code_;
};

class StdioResponder final : public Responder {
 public:
  StdioResponder(Outstanding& o, std::string id) : o_(o), id_(std::move(id)) {}
  void resolve(std::string json) override {
    write_line(stdout, {"{\"id\":", id_, ",\"ok\":true,\"value\":", json, "}"});
    o_.done();
  }
  void reject(std::string message) override {
    std::string line = "{\"id\":" + id_ + ",\"ok\":false,\"error\":";
    append_json_string(line, message);
    line += '}';
    write_line(stdout, line);
    o_.done();
  }

 private:
  Outstanding& o_;
  std::string id_;
};

std::string unquote(std::string_view raw) {
  simdjson::dom::parser p;
  auto r = p.parse(raw.data(), raw.size(), true);
  if (r.error() || !r.value_unsafe().is_string()) return std::string(raw);
  return std::string(r.value_unsafe().get_string().value_unsafe());
}

// Whether a member's key, escapes resolved, is `name`.
bool key_is(const JsonMember& m, std::string_view name) {
  if (m.key.find('\\') == std::string_view::npos) return m.key == name;
  return unquote("\"" + std::string(m.key) + "\"") == name;
}

// Deep enough for any argument object; the dispatcher refuses what nests deeper than it reads.
constexpr std::size_t kMaxLineDepth = 1024;

// Answers one request line: exactly one reply line, whatever the line holds.
void handle_line(std::string line, Dispatcher& dispatcher, const std::shared_ptr<LinePage>& page,
                 Outstanding& outstanding) {
  const JsonObjectScan scan = scan_json_object(line, kMaxLineDepth);
  // Every member scanned is well-formed JSON but for its bytes' encoding: an id in valid UTF-8
  // can be echoed as written.
  std::string id = "null";
  const JsonMember *cmd = nullptr, *args = nullptr, *raw_bytes = nullptr, *close = nullptr, *hold = nullptr;
  for (const JsonMember& m : scan.members) {
    if (key_is(m, "id"))
      id = std::string(m.value);
    else if (key_is(m, "cmd"))
      cmd = &m;
    else if (key_is(m, "args"))
      args = &m;
    else if (key_is(m, "rawBytes"))
      raw_bytes = &m;
    else if (key_is(m, "closeChannel"))
      close = &m;
    else if (key_is(m, "holdChannels"))
      hold = &m;
  }
  const bool id_not_utf8 = !is_valid_utf8(id);
  if (id_not_utf8) id = "null";
  StdioResponder answer(outstanding, id);
  const auto malformed = [&](std::string_view why) {
    outstanding.add();
    answer.reject("malformed request: " + std::string(why));
  };
  if (scan.status == JsonObjectScan::Status::trailing) return malformed("text after the request object");
  if (scan.status == JsonObjectScan::Status::too_deep)
    return malformed("more than " + std::to_string(kMaxLineDepth) + " levels of nesting");
  if (scan.status != JsonObjectScan::Status::object) return malformed("expected an object {cmd, args}");
  if (id_not_utf8) return malformed("`id` must be valid UTF-8");
  if (close) {
    std::uint32_t channel = 0;
    const std::string_view v = close->value;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), channel);
    if (r.ec != std::errc() || r.ptr != v.data() + v.size() || v.empty() || v[0] == '-')
      return malformed("`closeChannel` must be a channel number");
    page->close(channel);
    outstanding.add();
    return answer.resolve("null");
  }
  if (hold) {
    if (hold->value != "true" && hold->value != "false") return malformed("`holdChannels` must be true or false");
    page->hold(hold->value == "true");
    outstanding.add();
    return answer.resolve("null");
  }
  if (!cmd || cmd->value.front() != '"') return malformed("`cmd` must be a string");

  Request req;
  req.command = unquote(cmd->value);
  if (!find_command(req.command)) {
    outstanding.add();
    return answer.reject(command_not_found(req.command));
  }
  req.raw_bytes = raw_bytes && raw_bytes->value == "true";
  req.page = page;
  if (args) {
    // The arguments keep the line's storage: a large payload is never copied.
    const auto at = static_cast<std::size_t>(args->value.data() - line.data());
    const std::size_t size = args->value.size();
    line.erase(at + size);
    line.erase(0, at);
    req.body = std::move(line);
    req.body_well_formed = true;  // the scan of the line found it so
  }
  outstanding.add();
  auto responder = std::make_unique<StdioResponder>(outstanding, id);
  StdioResponder* reply = responder.get();
  req.responder = std::move(responder);
  if (!dispatcher.handle_invoke(req)) reply->reject(command_not_found(req.command));
}

// The lines of a file descriptor, read in bulk, as std::getline gives them: split at each line
// feed, which goes; the last one without a line feed when it is not empty; the end of the input
// or a failed read ends them. Each line is a string of its own: a long one keeps the storage it
// was read into (its text is never copied), a short one is copied out of it.
class InputLines {
 public:
  explicit InputLines(int fd) : fd_(fd) {}

  bool next(std::string& line) {
    for (;;) {
      if (const void* lf = std::memchr(buffer_.data() + searched_, '\n', buffer_.size() - searched_)) {
        take(static_cast<std::size_t>(static_cast<const char*>(lf) - buffer_.data()), 1, line);
        return true;
      }
      searched_ = buffer_.size();
      if (ended_) {
        if (start_ == buffer_.size()) return false;
        take(buffer_.size(), 0, line);
        return true;
      }
      fill();
    }
  }

 private:
  static constexpr std::size_t kLeastRead = std::size_t{64} << 10;
  static constexpr std::size_t kMostRead = std::size_t{1} << 20;  // what a widened pipe holds
  static constexpr std::size_t kLongLine = std::size_t{1} << 20;

  // Hands out the line [start_, end) and passes over `after` more bytes (its line feed).
  void take(std::size_t end, std::size_t after, std::string& line) {
    if (start_ == 0 && end >= kLongLine) {
      line = std::move(buffer_);
      buffer_.assign(line, end + after);  // what the last read brought after the line
      line.resize(end);
      start_ = searched_ = 0;
      return;
    }
    line.assign(buffer_, start_, end - start_);
    start_ = searched_ = end + after;
  }

  // Reads more after what the buffer holds, the lines already handed out dropped first; a line
  // that grows long is read in larger steps into room that grows fourfold (so it is copied at
  // most a third of its length in all). The room a read may fill is cleared first (a string has
  // no room that is not its text), so a step is no larger than what a read brings.
  void fill() {
    buffer_.erase(0, start_);
    searched_ -= start_;
    start_ = 0;
    const std::size_t held = buffer_.size();
    const std::size_t step = std::clamp(held, kLeastRead, kMostRead);
    if (buffer_.capacity() - held < step) {
      buffer_.reserve(std::max(held + step, 4 * held));
      if (buffer_.capacity() >= kHugePageRoom) advise_huge_pages(buffer_.data() + held, buffer_.capacity() - held);
    }
    buffer_.resize(held + step);
    ssize_t got;
    do {
      got = ::read(fd_, buffer_.data() + held, step);
    } while (got < 0 && errno == EINTR);
    buffer_.resize(held + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got <= 0) ended_ = true;
  }

  int fd_;
  std::string buffer_;        // read and not yet handed out from start_ on
  std::size_t start_ = 0;     // where the next line begins
  std::size_t searched_ = 0;  // no line feed stands in [start_, searched_)
  bool ended_ = false;
};

// A pipe holds 64 KiB unless asked for more: replies of tens of MB, and requests as long, pass
// through one of 1 MiB (the most any process may ask for, unless the system allows more) with a
// sixteenth of the wake-ups. Nothing changes for what is no pipe.
void widen_pipe(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) (void)::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

int run_stdio(std::vector<std::string> process_args) {
  g_stdout_closed_ends_process = true;
  auto startup = std::make_shared<StartupFileState>(find_startup_file(process_args));
  Dispatcher dispatcher(startup, WorkerPool::shared());
  auto page = std::make_shared<LinePage>(stdout);
  Outstanding outstanding;
  widen_pipe(STDIN_FILENO);
  widen_pipe(STDOUT_FILENO);
  InputLines input(STDIN_FILENO);
  std::string line;
  while (input.next(line)) handle_line(std::move(line), dispatcher, page, outstanding);
  outstanding.wait();
  return 0;
}

int run_once(const std::string& cmd, const std::string& args) {
  widen_pipe(STDOUT_FILENO);
  auto startup = std::make_shared<StartupFileState>();
  Dispatcher dispatcher(startup, WorkerPool::shared());
  Outstanding outstanding;
  int exit_code = 0;
  outstanding.add();
  Request req;
  req.command = cmd;
  req.body = args;
  req.page = std::make_shared<LinePage>(stderr);
  auto responder = std::make_unique<OneShotResponder>(outstanding, exit_code);
  OneShotResponder* raw = responder.get();
  req.responder = std::move(responder);
  if (!dispatcher.handle_invoke(req)) raw->reject(command_not_found(cmd));
  outstanding.wait();
  return exit_code;
}

int print_file_kinds() {
  JsonWriter w;
  w.begin_array();
  for (const readers::FileKindRow& row : readers::kFileKinds)
    w.begin_object().field("extension", row.extension).field("pageRoute", row.page_route).end_object();
  w.end_array();
  return write_line(stdout, w.str()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed output is a failed write, not the end of the process by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // What a save that ended early kept goes back before any command is served.
  recover_interrupted_saves();
  std::vector<std::string> args(argv, argv + argc);
  if (argc >= 2 && args[1] == "--stdio") {
    std::vector<std::string> process_args{"korvane"};
    for (int i = 2; i < argc; ++i) process_args.push_back(args[static_cast<size_t>(i)]);
    return run_stdio(process_args);
  }
  if (argc == 2 && args[1] == "--file-kinds") return print_file_kinds();
  if (argc < 2 || argc > 3 || args[1].empty() || args[1][0] == '-') {
    std::fprintf(stderr,
                 "usage: korvane-invoke COMMAND ['JSON-ARGS']\n       korvane-invoke --stdio [ARGS...]\n"
                 "       korvane-invoke --file-kinds\n");
    return 2;
  }
  return run_once(args[1], argc == 3 ? args[2] : "{}");
}
