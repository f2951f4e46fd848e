/*
 * Mirrors in one flag whether a session bus name has an owner: GLib calls the first lambda when
 * one appears and the second when it goes or the bus cannot be reached.
 */
#include "platform/gtk/start/desktop_shell.h"

#include <gio/gio.h>

namespace brenvale::platform::gtk {

DesktopShell::DesktopShell() {
  watch_ = g_bus_watch_name(
      G_BUS_TYPE_SESSION, "org.gnome.Shell", G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        static_cast<DesktopShell*>(self)->gnome_shell_ = true;
      },
      [](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<DesktopShell*>(self)->gnome_shell_ = false;
      },
      this, nullptr);
}

// The watch holds a bare pointer to this object, so it ends here.
DesktopShell::~DesktopShell() { g_bus_unwatch_name(watch_); }

}  // namespace brenvale::platform::gtk
