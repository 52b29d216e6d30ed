// The window's icon: the application's mark drawn at 32 × 32 pixels (RGBA).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace korvane::shell {

GdkPixbuf* make_window_icon();  // a new reference

}  // namespace korvane::shell
