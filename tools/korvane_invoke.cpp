// korvane-invoke: the command dispatcher on the command line, for scripts, benchmarks and tests.
//
//   korvane-invoke COMMAND ['JSON-ARGS']
//       Prints the success reply (JSON) on stdout and exits 0, or the error text on stderr and
//       exits 1. Progress-channel messages go to stderr, one JSON line each.
//   korvane-invoke --stdio [ARGS...]
//       Reads one request a line, {"id":…,"cmd":…,"args":…} (or "rawBytes":true for a byte
//       payload), and writes one line per reply, {"id":…,"ok":true,"value":…} or
//       {"id":…,"ok":false,"error":"…"}, and per channel message, {"channel":N,"message":…}.
//       A line {"closeChannel":N} closes channel N, as a page does when it drops it.
//       ARGS are the process arguments the startup file is taken from.
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "core/json_writer.h"

using namespace korvane;
using namespace korvane::commands;

namespace {

std::mutex g_out_mutex;

void write_line(FILE* f, const std::string& line) {
  std::lock_guard lock(g_out_mutex);
  std::fwrite(line.data(), 1, line.size(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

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
    return {};
  }
  void close(std::uint32_t channel) {
    std::lock_guard lock(mutex_);
    closed_.insert(channel);
  }

 private:
  FILE* out_;
  std::mutex mutex_;
  std::set<std::uint32_t> closed_;
};

class OneShotResponder final : public Responder {
 public:
  OneShotResponder(Outstanding& o, int& exit_code) : o_(o), exit_code_(exit_code) {}
  void resolve(std::string json) override {
    write_line(stdout, json);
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
    write_line(stdout, "{\"id\":" + id_ + ",\"ok\":true,\"value\":" + json + "}");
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

// The raw text of the top-level members of a JSON object line; keys are taken without escapes.
bool split_object(std::string_view s, std::vector<std::pair<std::string, std::string_view>>& out) {
  size_t i = 0;
  auto ws = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  };
  auto skip_string = [&]() -> bool {
    ++i;
    while (i < s.size() && s[i] != '"') i += s[i] == '\\' ? 2 : 1;
    if (i >= s.size()) return false;
    ++i;
    return true;
  };
  ws();
  if (i >= s.size() || s[i] != '{') return false;
  ++i;
  for (;;) {
    ws();
    if (i < s.size() && s[i] == '}') return true;
    if (i >= s.size() || s[i] != '"') return false;
    const size_t key_start = i + 1;
    if (!skip_string()) return false;
    std::string key(s.substr(key_start, i - 1 - key_start));
    ws();
    if (i >= s.size() || s[i] != ':') return false;
    ++i;
    ws();
    const size_t value_start = i;
    int depth = 0;
    while (i < s.size()) {
      const char c = s[i];
      if (c == '"') {
        if (!skip_string()) return false;
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        if (depth == 0) break;
        --depth;
      }
      if (c == ',' && depth == 0) break;
      ++i;
    }
    std::string_view value = s.substr(value_start, i - value_start);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.remove_suffix(1);
    out.emplace_back(std::move(key), value);
    if (i < s.size() && s[i] == ',') {
      ++i;
      continue;
    }
    if (i < s.size() && s[i] == '}') return true;
    return false;
  }
}

std::string unquote(std::string_view raw) {
  simdjson::dom::parser p;
  auto r = p.parse(raw.data(), raw.size(), true);
  if (r.error() || !r.value_unsafe().is_string()) return std::string(raw);
  return std::string(r.value_unsafe().get_string().value_unsafe());
}

int run_stdio(std::vector<std::string> process_args) {
  auto startup = std::make_shared<StartupFileState>(find_startup_file(process_args));
  Dispatcher dispatcher(startup, WorkerPool::shared());
  auto page = std::make_shared<LinePage>(stdout);
  Outstanding outstanding;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::vector<std::pair<std::string, std::string_view>> members;
    if (!split_object(line, members)) {
      std::string out = "{\"id\":null,\"ok\":false,\"error\":";
      append_json_string(out, "malformed request line");
      write_line(stdout, out + "}");
      continue;
    }
    std::string id = "null", cmd, args = "{}";
    bool raw_bytes = false, have_cmd = false;
    for (auto& [k, v] : members) {
      if (k == "id") id = std::string(v);
      else if (k == "cmd") { cmd = unquote(v); have_cmd = true; }
      else if (k == "args") args = std::string(v);
      else if (k == "rawBytes") raw_bytes = v == "true";
      else if (k == "closeChannel") {
        std::uint32_t channel = 0;
        const auto r = std::from_chars(v.data(), v.data() + v.size(), channel);
        if (r.ec == std::errc() && r.ptr == v.data() + v.size()) page->close(channel);
      }
    }
    if (!have_cmd) continue;
    outstanding.add();
    Request req;
    req.command = cmd;
    req.body = std::move(args);
    req.raw_bytes = raw_bytes;
    req.page = page;
    auto responder = std::make_unique<StdioResponder>(outstanding, id);
    StdioResponder* raw = responder.get();
    req.responder = std::move(responder);
    if (!dispatcher.handle_invoke(req)) raw->reject(command_not_found(cmd));
  }
  outstanding.wait();
  return 0;
}

int run_once(const std::string& cmd, const std::string& args) {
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

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (argc >= 2 && args[1] == "--stdio") {
    std::vector<std::string> process_args{"korvane"};
    for (int i = 2; i < argc; ++i) process_args.push_back(args[static_cast<size_t>(i)]);
    return run_stdio(process_args);
  }
  if (argc < 2 || argc > 3 || args[1].empty() || args[1][0] == '-') {
    std::fprintf(stderr, "usage: korvane-invoke COMMAND ['JSON-ARGS']\n       korvane-invoke --stdio [ARGS...]\n");
    return 2;
  }
  return run_once(args[1], argc == 3 ? args[2] : "{}");
}
