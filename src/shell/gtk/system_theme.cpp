/*
 * Keeps GTK's dark-theme preference in step with the desktop's colour scheme, read from the
 * settings portal over the session bus. Each step is an asynchronous callback: on_bus subscribes
 * to changes and asks for the current value, then on_changed and on_read unpack what arrives and
 * hand it to apply. A failed step ends quietly and leaves the theme as it was.
 */
#include "shell/gtk/system_theme.h"

#include <cstdlib>
#include <string>

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace korvane::shell {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";

// 0: no preference, 1: dark, 2: light; the portal wraps the number in one or two variants.
void apply(GVariant* value) {
  // A reference of its own lets the loop release each layer as it steps inward without touching
  // the caller's. A 1 inside two variants is unwrapped twice and turns dark on; 0 and 2 turn it
  // off, and a value of another type changes nothing.
  GVariant* v = value ? g_variant_ref(value) : nullptr;
  while (v && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(v);
    g_variant_unref(v);
    v = inner;
  }
  if (v && g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) {
    const gboolean dark = g_variant_get_uint32(v) == 1;
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
  }
  if (v) g_variant_unref(v);
}

void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params, gpointer) {
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The & forms borrow their strings from params, so only value is a new reference to release,
  // whichever setting changed.
  g_variant_get(params, "(&s&sv)", &ns, &key, &value);
  if (std::string(ns) == kNamespace && std::string(key) == "color-scheme") apply(value);
  if (value) g_variant_unref(value);
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (!reply) return;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  apply(value);
  if (value) g_variant_unref(value);
  g_variant_unref(reply);
}

void on_bus(GObject*, GAsyncResult* result, gpointer) {
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (!bus) return;
  // Subscribed before the read, so a change made while the read is under way is not missed.
  g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPath, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_changed, nullptr, nullptr);
  // A portal that is not running is not started for this; the call then fails and on_read gets no
  // reply.
  g_dbus_connection_call(bus, kPortal, kPath, kSettings, "Read", g_variant_new("(ss)", kNamespace, "color-scheme"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, on_read, nullptr);
  // The connection stays open for the signal subscription for the life of the program.
}

}  // namespace

void follow_system_colour_scheme() {
  // Only with a running session bus: GLib would otherwise try to launch one.
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, nullptr);
}

}  // namespace korvane::shell
