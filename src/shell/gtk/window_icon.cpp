/*
 * Draws the icon with Cairo on an image surface in memory and copies the pixels into a pixbuf,
 * which the caller must unreference; surface and context live only inside the call.
 */
#include "shell/gtk/window_icon.h"

#include <cmath>

#include <gdk/gdk.h>

namespace korvane::shell {

GdkPixbuf* make_window_icon() {
  constexpr int kSize = 32;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(surface);
  // A rounded dark-blue tile with a decaying vibration trace, as in the page's logo.
  const double r = 6;
  cairo_new_sub_path(cr);
  cairo_arc(cr, kSize - r, r, r, -M_PI / 2, 0);
  cairo_arc(cr, kSize - r, kSize - r, r, 0, M_PI / 2);
  cairo_arc(cr, r, kSize - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.09, 0.23, 0.40);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.35, 0.85, 0.75);
  cairo_set_line_width(cr, 2.2);
  cairo_move_to(cr, 4, 16);
  for (int i = 0; i <= 48; ++i) {
    const double t = i / 48.0;
    cairo_line_to(cr, 4 + 24 * t, 16 - 10 * std::exp(-2.5 * t) * std::sin(t * 6 * M_PI));
  }
  cairo_stroke(cr);
  cairo_destroy(cr);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, kSize, kSize);
  cairo_surface_destroy(surface);
  return pixbuf;
}

}  // namespace korvane::shell
