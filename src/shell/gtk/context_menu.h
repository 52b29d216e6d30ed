// The web view's own context menu, cut down to what an application window offers: the items
// that edit, copy or paste text (in fields and selections) stay; the browser's items (back,
// forward, stop, reload, opening or saving links, images and media, the inspector) go. Where
// nothing is left, no menu shows. The page's own menus (which suppress the web view's) are
// untouched.
#pragma once

#include <webkit2/webkit2.h>

namespace korvane::shell {

void limit_context_menu(WebKitWebView* view);

}  // namespace korvane::shell
