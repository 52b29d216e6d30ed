// The native dialogs: open (files or a folder, one or several), save and message. Each is
// modal to the window and reports its outcome once, through `done`, on the main thread; a
// cancelled file dialog reports none. Extension filters ignore letter case. A file dialog opens
// in the folder of its default path (a save dialog else in the home folder). A message of
// paragraphs shows its first paragraph as the headline. Dialogs without a title of their own,
// and the page's alerts, are titled with the product's name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/dialog_options.h"

namespace korvane::shell {

void show_open_dialog(GtkWindow* parent, const FileDialogOptions& options,
                      std::function<void(std::optional<std::vector<std::string>>)> done);
void show_save_dialog(GtkWindow* parent, const FileDialogOptions& options,
                      std::function<void(std::optional<std::string>)> done);
void show_message_dialog(GtkWindow* parent, const MessageDialogOptions& options, std::function<void()> done);
void show_page_alerts(WebKitWebView* view, GtkWindow* parent, std::string title);

}  // namespace korvane::shell
