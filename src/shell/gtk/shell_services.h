// The shell's own services that the page may call (admitted by the permission table first):
//   plugin:app|version, plugin:app|name            → the application's version and name
//   plugin:dialog|open, save, message              → the native dialogs (see dialog_options.h)
//   plugin:event|listen {event, handler: channel}  → a listener id; events come on the channel
//   plugin:event|unlisten {event, eventId}         → null
//   plugin:opener|open_url {url}                   → null, once handed to the desktop
#pragma once

#include <memory>
#include <string_view>

#include <gtk/gtk.h>

#include "commands/request.h"
#include "shell/app_config.h"
#include "shell/gtk/page_state.h"

namespace korvane::shell {

struct ServiceContext {
  GtkWindow* window;
  const AppConfig& config;
  std::shared_ptr<PageState> page;
};

// Answers an admitted service request through `responder`.
void handle_service(ServiceContext& ctx, std::string_view name, std::string_view body, bool raw_bytes,
                    std::shared_ptr<commands::Responder> responder);

}  // namespace korvane::shell
