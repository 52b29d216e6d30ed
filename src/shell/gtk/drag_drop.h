// Drag and drop on the web view: the view never opens a dropped file itself; the page gets the
// events instead, with the paths of the dragged files and the pointer position in the view:
//   "drag-enter" {paths, position: {x, y}}, "drag-over" {position}, "drag-drop" {paths, position},
//   "drag-leave" null
#pragma once

#include <webkit2/webkit2.h>

#include "shell/gtk/page_state.h"

namespace korvane::shell {

class DragDrop {
 public:
  DragDrop(WebKitWebView* view, std::shared_ptr<PageState> page);
  ~DragDrop();
  DragDrop(const DragDrop&) = delete;
  DragDrop& operator=(const DragDrop&) = delete;

 private:
  static gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info, guint time,
                      gpointer self);
  static gboolean on_leave_later(gpointer self);
  void emit(const char* event, const std::vector<std::string>* paths, bool with_position);

  WebKitWebView* view_;
  std::shared_ptr<PageState> page_;
  bool entered_ = false;
  bool dropping_ = false;
  guint leave_source_ = 0;
  int x_ = 0, y_ = 0;
  gulong handlers_[4] = {};
};

}  // namespace korvane::shell
