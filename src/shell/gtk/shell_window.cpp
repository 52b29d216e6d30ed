#include "shell/gtk/shell_window.h"

#include <cstdio>
#include <vector>

#include "shell/gtk/context_menu.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/window_icon.h"

namespace korvane::shell {
namespace {
// States whose size and position are not kept: the window comes back as it was before them.
constexpr int kNotNormal = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED;
}  // namespace

ShellWindow::ShellWindow(const AppConfig& config, WebKitWebContext* context, std::string state_file,
                         CommandHandler handler)
    : config_(config), state_file_(std::move(state_file)) {
  // The page's load starts first (its web process takes the longest to come up); the rest of the
  // window is set up while it does.
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  // The charts' 2D canvases are drawn by the CPU: a GPU-drawn canvas costs its first use (shader
  // set-up) on the frame that first shows a chart, and a software GL renderer far more.
  webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);

  bridge_ = std::make_unique<Bridge>(window_, view_, config_, std::move(handler));
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  webkit_web_view_load_uri(view_, config_.page_url().c_str());

  can_place_ = std::string_view(G_OBJECT_TYPE_NAME(gdk_display_get_default())) != "GdkWaylandDisplay";
  gtk_window_set_title(window_, config.window.title.c_str());
  gtk_window_set_resizable(window_, config.window.resizable);
  if (GdkPixbuf* icon = make_window_icon()) {
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
  }
  normal_ = WindowGeometry{config.window.width, config.window.height, std::nullopt, std::nullopt};
  restore_geometry();
  drag_drop_ = std::make_unique<DragDrop>(view_, bridge_->page());
  limit_context_menu(view_);
  show_page_alerts(view_, window_, config_.product_name);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

ShellWindow::~ShellWindow() {
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void ShellWindow::on_destroy(GtkWidget*, gpointer self) {
  // Runs before the web view goes: the bridge lets go of it while it is still there.
  auto* w = static_cast<ShellWindow*>(self);
  w->drag_drop_.reset();
  w->bridge_.reset();
  w->window_ = nullptr;
  w->view_ = nullptr;
  gtk_main_quit();
}

void ShellWindow::restore_geometry() {
  const WindowStates states = load_window_states(state_file_);
  auto it = states.find(config_.window.label);
  if (it != states.end()) {
    normal_.width = it->second.width;
    normal_.height = it->second.height;
    if (can_place_) {
      GdkDisplay* display = gdk_display_get_default();
      std::vector<Rect> monitors;
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle r;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
        monitors.push_back(Rect{r.x, r.y, r.width, r.height});
      }
      if (position_on_monitors(it->second, monitors)) {
        normal_.x = it->second.x;
        normal_.y = it->second.y;
        gtk_window_move(window_, *normal_.x, *normal_.y);
      }
    }
  }
  gtk_window_set_default_size(window_, normal_.width, normal_.height);
}

void ShellWindow::remember_geometry() {
  if (!gtk_widget_get_visible(GTK_WIDGET(window_))) return;
  // A configure event can come before the state change that caused it: ask the window too.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (maximized_or_full_ || (gdk_window && (gdk_window_get_state(gdk_window) & kNotNormal))) return;
  gtk_window_get_size(window_, &normal_.width, &normal_.height);
  if (can_place_) {
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    normal_.x = x;
    normal_.y = y;
  }
}

void ShellWindow::save_geometry() {
  WindowStates states = load_window_states(state_file_);
  states[config_.window.label] = normal_;
  if (auto saved = save_window_states(state_file_, states); !saved.ok())
    std::fprintf(stderr, "cannot save the window state to %s: %s\n", state_file_.c_str(), saved.error().c_str());
}

gboolean ShellWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  static_cast<ShellWindow*>(self)->remember_geometry();
  return FALSE;
}

gboolean ShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  w->maximized_or_full_ = (event->new_window_state & kNotNormal) != 0;
  return FALSE;
}

gboolean ShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  w->remember_geometry();
  w->save_geometry();
  return FALSE;  // go on closing
}

void ShellWindow::close() {
  if (!window_) return;
  // As the delete event would, but directly: while a modal dialog is open, GTK drops the
  // window's delete event, and a close asked for by the system must still end the program.
  remember_geometry();
  save_geometry();
  gtk_widget_destroy(GTK_WIDGET(window_));
}

gboolean ShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);  // no second window; the opener hands links to the desktop
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string prefix = w->config_.asset_scheme + "://localhost/";
    if (!uri || !std::string_view(uri).starts_with(prefix)) {
      webkit_policy_decision_ignore(decision);  // the window shows the embedded page only
      return TRUE;
    }
  }
  return FALSE;
}

void ShellWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  std::fprintf(stderr, "the page's web process ended; reloading the page\n");
  webkit_web_view_reload(view);
}

}  // namespace korvane::shell
