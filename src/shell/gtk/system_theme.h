// Follows the desktop's light or dark preference (the settings portal's
// org.freedesktop.appearance color-scheme), which GTK 3 does not read itself: it sets GTK's
// prefer-dark setting, which the web view reports to the page as prefers-color-scheme, with a
// change event whenever the desktop's preference changes. Without a session bus or portal it
// leaves the GTK theme's own choice alone.
#pragma once

namespace korvane::shell {

void follow_system_colour_scheme();

}  // namespace korvane::shell
