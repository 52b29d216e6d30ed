// The window "main": a GTK window holding the web view that shows the embedded page, with the
// bridge, drag and drop, and its size and position kept between runs (never maximized or full
// screen). Navigation never leaves the embedded page; links for the desktop go through the
// opener.
#pragma once

#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/app_config.h"
#include "shell/gtk/bridge.h"
#include "shell/gtk/drag_drop.h"
#include "shell/window_state.h"

namespace korvane::shell {

class ShellWindow {
 public:
  // `state_file` is the window-state file; `context` the web context with the asset scheme.
  ShellWindow(const AppConfig& config, WebKitWebContext* context, std::string state_file, CommandHandler handler);
  ~ShellWindow();
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  Bridge& bridge() { return *bridge_; }
  void close();  // as the user closes it: the state is saved and the event loop ends
  const WindowGeometry& geometry() const { return normal_; }

 private:
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  void restore_geometry();
  void remember_geometry();
  void save_geometry();

  const AppConfig& config_;
  std::string state_file_;
  bool can_place_ = true;  // false where the system does not let programs place windows
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<DragDrop> drag_drop_;
  WindowGeometry normal_;  // the last size and position while neither maximized nor full screen
  bool maximized_or_full_ = false;
};

}  // namespace korvane::shell
