// A command request as a transport hands it to the dispatcher, and the transport's two services
// that commands use: the one reply, and progress channels bound to the calling page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/result.h"

namespace korvane::commands {

// Sends the one reply of a request. May be called from any thread; implementations marshal.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(std::string json) = 0;    // success with a JSON text
  virtual void reject(std::string message) = 0;  // failure with a message text
};

// The page that made a call. A channel number is the page's own; a send reaches only this page
// and fails with a description once the page is gone.
class CallingPage {
 public:
  virtual ~CallingPage() = default;
  virtual Result<void> send_channel(std::uint32_t channel, std::string json) = 0;
};

// A progress channel bound to the page that passed it.
struct ProgressChannel {
  std::shared_ptr<CallingPage> page;
  std::uint32_t id = 0;
  Result<void> send(std::string json) const {
    if (!page) return fail("channel " + std::to_string(id) + " has no page");
    return page->send_channel(id, std::move(json));
  }
};

struct Request {
  std::string command;
  std::string body = "{}";        // the JSON text of the argument object
  bool raw_bytes = false;         // the body is a raw byte payload, which no keyed argument accepts
  bool body_well_formed = false;  // the body is known to be well-formed JSON (the transport read it so)
  std::shared_ptr<CallingPage> page;
  std::unique_ptr<Responder> responder;
};

}  // namespace korvane::commands
