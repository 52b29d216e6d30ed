/*
 * Turns GTK's drag signals on the web view into page events. The first motion of a drag requests
 * the file list and later ones report the position; the requested data arrives in on_data, which
 * sends "drag-enter" or, once on_drop has set dropping_, "drag-drop". entered_ marks a drag whose
 * data was already requested, and leave_source_ is the timer of a leave not yet reported. The
 * handlers keep the view's own drag handling from running.
 */
#include "shell/gtk/drag_drop.h"

#include "core/json_writer.h"
#include "shell/drop_paths.h"

namespace korvane::shell {
namespace {
GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }
}  // namespace

// These run before the view's default handlers: returning TRUE ends the motion and drop signals,
// while the other two, which return nothing, must stop their emission by name.
DragDrop::DragDrop(WebKitWebView* view, std::shared_ptr<PageState> page) : view_(view), page_(std::move(page)) {
  handlers_[0] = g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), this);
  handlers_[1] = g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), this);
  handlers_[2] = g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), this);
  handlers_[3] = g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), this);
}

// The view must still exist here. The handlers and the timer hold this object as a bare pointer,
// so neither may outlast it.
DragDrop::~DragDrop() {
  for (gulong h : handlers_) g_signal_handler_disconnect(view_, h);
  if (leave_source_) g_source_remove(leave_source_);
}

void DragDrop::emit(const char* event, const std::vector<std::string>* paths, bool with_position) {
  JsonWriter w;
  if (!paths && !with_position) {
    w.null();
  } else {
    w.begin_object();
    if (paths) w.key("paths").string_array(*paths);
    if (with_position) w.key("position").begin_object().field("x", x_).field("y", y_).end_object();
    w.end_object();
  }
  page_->emit(event, w.take());
}

gboolean DragDrop::on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* self = static_cast<DragDrop*>(data);
  self->x_ = x;
  self->y_ = y;
  if (self->leave_source_) {  // the drag came back before the leave was reported
    g_source_remove(self->leave_source_);
    self->leave_source_ = 0;
  }
  // With the default handler skipped, the status must be given here, or the drag source would not
  // see the drop as accepted.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  if (!self->entered_) {
    self->entered_ = true;
    self->dropping_ = false;
    gtk_drag_get_data(widget, context, uri_list(), time);  // the paths, for "drag-enter"
  } else {
    self->emit("drag-over", nullptr, true);
  }
  return TRUE;
}

gboolean DragDrop::on_leave_later(gpointer data) {
  auto* self = static_cast<DragDrop*>(data);
  self->leave_source_ = 0;
  self->entered_ = false;
  self->emit("drag-leave", nullptr, false);
  return G_SOURCE_REMOVE;
}

void DragDrop::on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  auto* self = static_cast<DragDrop*>(data);
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK reports a leave just before a drop: wait a moment to see whether a drop follows.
  if (!self->leave_source_ && !self->dropping_) self->leave_source_ = g_timeout_add(50, on_leave_later, self);
}

gboolean DragDrop::on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* self = static_cast<DragDrop*>(data);
  if (self->leave_source_) {
    g_source_remove(self->leave_source_);
    self->leave_source_ = 0;
  }
  self->x_ = x;
  self->y_ = y;
  self->dropping_ = true;
  gtk_drag_get_data(widget, context, uri_list(), time);
  return TRUE;
}

void DragDrop::on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                       guint time, gpointer data) {
  auto* self = static_cast<DragDrop*>(data);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  const guchar* raw = gtk_selection_data_get_data(selection);
  const gint length = gtk_selection_data_get_length(selection);
  // A failed transfer has a negative length and gives an empty list, so the event is still sent
  // and a drop still finished.
  const std::vector<std::string> paths =
      raw && length > 0
          ? paths_from_uri_list(std::string_view(reinterpret_cast<const char*>(raw), static_cast<size_t>(length)))
          : std::vector<std::string>();
  // The data of both requests arrives here, and dropping_ tells them apart. Only a drop is
  // finished; the FALSE tells the source not to delete its data.
  if (self->dropping_) {
    self->dropping_ = false;
    self->entered_ = false;
    self->emit("drag-drop", &paths, true);
    gtk_drag_finish(context, TRUE, FALSE, time);
  } else {
    self->emit("drag-enter", &paths, true);
  }
}

}  // namespace korvane::shell
