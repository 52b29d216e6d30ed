/*
 * Trims the web view's context menu whenever WebKit is about to show one. The handler passes the
 * menu through limit, which drops the stock actions that kept does not list and tidies the
 * separators, and it suppresses the menu if nothing remains.
 */
#include "shell/gtk/context_menu.h"

namespace korvane::shell {
namespace {

// An allow list: an action not named here, a custom one included, falls to default and is removed.
bool kept(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD: return true;
    default: return false;
  }
}

bool separator(WebKitContextMenuItem* item) { return webkit_context_menu_item_is_separator(item); }

// Removes the browser's items, then the separators left at the ends or next to each other.
void limit(WebKitContextMenu* menu) {
  // Runs backwards because a removal shifts the later positions down; testing i before the
  // decrement ends the unsigned loop at 0.
  for (guint i = webkit_context_menu_get_n_items(menu); i-- > 0;) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    if (!separator(item) && !kept(webkit_context_menu_item_get_stock_action(item)))
      webkit_context_menu_remove(menu, item);
  }
  // Starting false makes a leading separator surplus. Separator, Copy, separator, separator, Paste
  // becomes Copy, separator, Paste; i stays put after a removal because the next item moves into
  // that position.
  bool after_item = false;
  for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    if (separator(item) && !after_item) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    after_item = !separator(item);
    ++i;
  }
  // The pass above keeps a separator that follows an item, so at most one can be left at the end.
  if (guint n = webkit_context_menu_get_n_items(menu);
      n > 0 && separator(webkit_context_menu_get_item_at_position(menu, n - 1)))
    webkit_context_menu_remove(menu, webkit_context_menu_get_item_at_position(menu, n - 1));
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  limit(menu);
  return webkit_context_menu_get_n_items(menu) == 0;  // TRUE: no menu at all
}

}  // namespace

void limit_context_menu(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace korvane::shell
