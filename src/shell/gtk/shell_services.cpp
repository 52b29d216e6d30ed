/*
 * Answers the page's requests for what the shell itself provides. handle_service cuts the prefix
 * from the request name, finds the branch by exact match and settles the responder with JSON text
 * on success or a plain message on failure. Version, name and event requests are settled before it
 * returns, while opener and dialog requests pass the responder on to a callback. Listeners are
 * kept in the page state that the context carries.
 */
#include "shell/gtk/shell_services.h"

#include "core/json_args.h"
#include "core/json_writer.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/opener.h"

namespace korvane::shell {
namespace {

std::string json_string(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

void reply(commands::Responder& r, Result<std::string> result) {
  if (result.ok())
    r.resolve(std::move(result).value());
  else
    r.reject(std::move(result).take_failure().message);
}

Result<std::string> listen(ServiceContext& ctx, Args& args) {
  KORVANE_TRY(std::string event, args.text("event"));
  KORVANE_TRY(std::uint32_t channel, args.channel("handler"));
  // The id goes back as bare digits, which are already valid JSON: listener 7 is answered as 7,
  // unquoted.
  return std::to_string(ctx.page->add_listener(std::move(event), channel));
}

Result<std::string> unlisten(ServiceContext& ctx, Args& args) {
  KORVANE_TRY(std::string event, args.text("event"));
  KORVANE_TRY(std::uint32_t id, args.count32("eventId"));
  // Whether a listener was removed is not reported, so an id that matches none is answered with
  // null as well.
  ctx.page->remove_listener(event, id);
  return std::string("null");
}

}  // namespace

void handle_service(ServiceContext& ctx, std::string_view name, std::string_view body, bool raw_bytes,
                    std::shared_ptr<commands::Responder> responder) {
  // The name must hold at least the prefix's seven characters, or substr throws; the prefix itself
  // is not compared here.
  const std::string_view service = name.substr(std::string_view("plugin:").size());
  const std::string refused_bytes = std::string(name) + " takes JSON arguments, not a bytes payload";
  if (raw_bytes) return responder->reject(refused_bytes);

  if (service == "app|version") return responder->resolve(json_string(ctx.config.version));
  if (service == "app|name") return responder->resolve(json_string(ctx.config.product_name));
  if (service == "event|listen" || service == "event|unlisten") {
    Args args(name, body);
    return reply(*responder, service == "event|listen" ? listen(ctx, args) : unlisten(ctx, args));
  }
  if (service == "opener|open_url") {
    Args args(name, body);
    auto url = args.text("url");
    if (!url.ok()) return responder->reject(url.error());
    // The callback holds its own share of the responder, which keeps it alive if the result comes
    // after this function has returned.
    return open_url(*url, [responder](Result<void> r) {
      if (r.ok())
        responder->resolve("null");
      else
        responder->reject(r.error());
    });
  }
  if (service == "dialog|open" || service == "dialog|save") {
    auto options = parse_file_dialog_options(body);
    if (!options.ok()) return responder->reject(std::string(name) + ": " + options.error());
    if (service == "dialog|save") {
      return show_save_dialog(ctx.window, *options, [responder](std::optional<std::string> path) {
        responder->resolve(path ? json_string(*path) : "null");
      });
    }
    // Copied out because options is a local that the callback may outlive.
    const bool multiple = options->multiple;
    return show_open_dialog(ctx.window, *options, [responder, multiple](std::optional<std::vector<std::string>> paths) {
      // No list and an empty list both give null. Otherwise the request decides the shape, not the
      // number of files: one chosen file is a plain string, or an array of one when multiple was
      // set.
      if (!paths || paths->empty()) return responder->resolve("null");
      if (!multiple) return responder->resolve(json_string(paths->front()));
      JsonWriter w;
      w.string_array(*paths);
      responder->resolve(w.take());
    });
  }
  if (service == "dialog|message") {
    auto options = parse_message_dialog_options(body);
    if (!options.ok()) return responder->reject(std::string(name) + ": " + options.error());
    return show_message_dialog(ctx.window, *options, [responder] { responder->resolve("null"); });
  }
  responder->reject(std::string(name) + " is not provided by this shell");
}

}  // namespace korvane::shell
