/*
 * Shows GTK's file choosers and message boxes without blocking: the call returns with the dialog
 * up, and the outcome arrives later through a signal. Open and save dialogs share run_file_dialog,
 * whose heap-allocated FileDialogRun carries the callback to on_file_response. Message boxes keep
 * their callback on the dialog's "destroy" signal, and show_page_alerts routes the page's alerts
 * through the same message box. Parent windows are held as plain pointers, without a reference.
 */
#include "shell/gtk/dialogs.h"

#include <filesystem>

namespace korvane::shell {
namespace {

// Lives from run_file_dialog to the first response, where on_file_response frees it. It holds the
// reference that keeps the dialog alive, since a native chooser is a plain object that its parent
// window does not own.
struct FileDialogRun {
  GtkFileChooserNative* dialog;
  std::function<void(std::optional<std::vector<std::string>>)> done;
};

void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const DialogFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// Sets the folder first, then the file. With /home/u/report.txt as a path that is no folder, a
// save dialog proposes the name report.txt, while an open dialog selects the file if it exists. A
// path that is a folder only decides where the dialog starts.
void set_default_path(GtkFileChooser* chooser, const FileDialogOptions& options, bool saving) {
  // A save dialog always opens in a folder of its own choosing, never the program's working folder.
  if (saving || options.default_path)
    gtk_file_chooser_set_current_folder(chooser, dialog_folder(options.default_path, g_get_home_dir()).c_str());
  if (!options.default_path) return;
  namespace fs = std::filesystem;
  const fs::path path(*options.default_path);
  std::error_code ec;
  if (fs::is_directory(path, ec)) return;
  if (saving && path.has_filename())
    gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
  else if (!saving && fs::exists(path, ec))
    gtk_file_chooser_set_filename(chooser, path.c_str());
}

// A response other than accept leaves paths without a value, which is how the caller tells a
// cancel from a list.
void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* run = static_cast<FileDialogRun*>(data);
  std::optional<std::vector<std::string>> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    paths.emplace();
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* l = files; l; l = l->next) {
      paths->emplace_back(static_cast<char*>(l->data));
      g_free(l->data);
    }
    g_slist_free(files);
  }
  // The callback is moved out and run last, with the dialog and run already released, so it may
  // itself open another dialog.
  auto done = std::move(run->done);
  g_object_unref(run->dialog);
  delete run;
  done(std::move(paths));
}

// The page's title for a dialog, else the window's own: the product's name.
const char* dialog_title(GtkWindow* parent, const std::optional<std::string>& title) {
  if (title) return title->c_str();
  return parent ? gtk_window_get_title(parent) : nullptr;
}

void run_file_dialog(GtkWindow* parent, const FileDialogOptions& options, GtkFileChooserAction action,
                     std::function<void(std::optional<std::vector<std::string>>)> done) {
  const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  const char* title = dialog_title(parent, options.title);
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title, parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // GTK does not allow multiple selection in save mode, so the option is passed on for open and
  // folder dialogs only.
  if (!saving) gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!options.directory) add_filters(chooser, options.filters);
  set_default_path(chooser, options, saving);
  auto* run = new FileDialogRun{dialog, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), run);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const FileDialogOptions& options,
                      std::function<void(std::optional<std::vector<std::string>>)> done) {
  run_file_dialog(parent, options,
                  options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
                  std::move(done));
}

void show_save_dialog(GtkWindow* parent, const FileDialogOptions& options,
                      std::function<void(std::optional<std::string>)> done) {
  // A save has one name, so the list is reduced to its first entry; a cancel or an empty list
  // becomes no value.
  run_file_dialog(parent, options, GTK_FILE_CHOOSER_ACTION_SAVE,
                  [done = std::move(done)](std::optional<std::vector<std::string>> paths) {
                    if (paths && !paths->empty())
                      done(std::move(paths->front()));
                    else
                      done(std::nullopt);
                  });
}

namespace {

// Destroys the dialog on any response, closing the box included; the "destroy" handler then runs
// the callback.
void on_message_response(GtkDialog* dialog, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

// Runs once, when the dialog goes: after a response, or with its window.
void on_message_destroy(GtkWidget*, gpointer data) {
  auto* done = static_cast<std::function<void()>*>(data);
  (*done)();
  delete done;
}

// Owned by the signal connection: free_page_alert deletes it when the handler is disconnected or
// the view goes.
struct PageAlert {
  GtkWindow* parent;
  std::string title;
};

// The page's alerts as the window's own message boxes, under the product's name, instead of
// the web view's box titled with the page's address; other script dialogs stay the web view's.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_ALERT) return FALSE;
  const auto* alert = static_cast<const PageAlert*>(data);
  MessageDialogOptions options;
  options.message = webkit_script_dialog_get_message(dialog);
  options.title = alert->title;
  // Holding a reference lets the dialog outlive this handler: WebKit then keeps the page's script
  // waiting in alert() until webkit_script_dialog_close.
  webkit_script_dialog_ref(dialog);
  show_message_dialog(alert->parent, options, [dialog] {
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
  });
  return TRUE;
}

void free_page_alert(gpointer data, GClosure*) { delete static_cast<PageAlert*>(data); }

}  // namespace

void show_message_dialog(GtkWindow* parent, const MessageDialogOptions& options, std::function<void()> done) {
  const GtkMessageType type = options.kind == "error"     ? GTK_MESSAGE_ERROR
                              : options.kind == "warning" ? GTK_MESSAGE_WARNING
                                                          : GTK_MESSAGE_INFO;
  // A message of paragraphs: the first is the headline, the rest its explanation.
  const std::string& text = options.message;
  // For "Disk full\n\nFree some space" blank is 9, so the headline is the first 9 characters and
  // the explanation starts at 11. Without a blank line it is npos, and substr takes the whole
  // text.
  const std::size_t blank = text.find("\n\n");
  const std::string headline = text.substr(0, blank);
  // The texts go through "%s", so a percent sign in them is not read as a format.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             type, GTK_BUTTONS_OK, "%s", headline.c_str());
  if (blank != std::string::npos)
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.substr(blank + 2).c_str());
  if (const char* title = dialog_title(parent, options.title)) gtk_window_set_title(GTK_WINDOW(dialog), title);
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), nullptr);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_message_destroy), new std::function<void()>(std::move(done)));
  gtk_widget_show(dialog);
}

void show_page_alerts(WebKitWebView* view, GtkWindow* parent, std::string title) {
  g_signal_connect_data(view, "script-dialog", G_CALLBACK(on_script_dialog), new PageAlert{parent, std::move(title)},
                        free_page_alert, GConnectFlags{});
}

}  // namespace korvane::shell
