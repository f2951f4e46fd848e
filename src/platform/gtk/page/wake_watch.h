// When the connection is worth checking at once: the machine has woken from sleep (logind's
// PrepareForSleep(false) on the system bus) or the desktop's network monitor reports the
// network available again after it was not. Without a system bus or a login manager only the
// network monitor speaks; without either nothing does, and the connection watch keeps its beat.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {

class WakeWatch {
 public:
  // `woke` runs on the main thread, with what happened in a few words. The bus and the
  // monitor are reached in the background: nothing here blocks the main thread.
  explicit WakeWatch(std::function<void(const std::string& what)> woke);
  ~WakeWatch();
  WakeWatch(const WakeWatch&) = delete;
  WakeWatch& operator=(const WakeWatch&) = delete;

 private:
  static void on_system_bus(GObject* source, GAsyncResult* result, gpointer self);
  static void on_monitor(GObject* source, GAsyncResult* result, gpointer self);
  static void on_prepare_for_sleep(GDBusConnection* bus, const gchar* sender, const gchar* path,
                                   const gchar* interface, const gchar* signal,
                                   GVariant* parameters, gpointer self);
  static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);

  std::function<void(const std::string&)> woke_;
  // Cancelled as the watch goes: the callbacks still due then touch nothing of it.
  GObjectPtr<GCancellable> cancellable_{g_cancellable_new()};
  GObjectPtr<GDBusConnection> system_bus_;
  guint sleep_subscription_ = 0;
  GObjectPtr<GNetworkMonitor> monitor_;
  bool network_available_ = true;
};

}  // namespace brenvale::platform::gtk
