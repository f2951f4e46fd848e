// The D-Bus interfaces this program exports or calls, kept as introspection XML under
// dbus/ and compiled into the program.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string_view>

namespace brenvale::platform::gtk {

namespace dbus_xml {
extern const std::string_view status_notifier_item;     // dbus/org.kde.StatusNotifierItem.xml
extern const std::string_view status_notifier_watcher;  // dbus/org.kde.StatusNotifierWatcher.xml
extern const std::string_view notifications;            // dbus/org.freedesktop.Notifications.xml
extern const std::string_view launcher_entry;  // dbus/com.canonical.Unity.LauncherEntry.xml
}  // namespace dbus_xml

// The parsed interfaces, built on first use and kept for the life of the process. Never null:
// the XML is part of the program, so a parse failure is a build fault and aborts.
GDBusInterfaceInfo* status_notifier_item_interface();
GDBusInterfaceInfo* status_notifier_watcher_interface();
GDBusInterfaceInfo* notifications_interface();
GDBusInterfaceInfo* launcher_entry_interface();

struct GVariantTypeFree {
  void operator()(GVariantType* type) const { g_variant_type_free(type); }
};
using GVariantTypePtr = std::unique_ptr<GVariantType, GVariantTypeFree>;

// The type of a method's reply as the interface declares it, e.g. "(u)" for Notify; null
// when the interface has no such method.
GVariantTypePtr reply_type(GDBusInterfaceInfo* interface, const char* method);

}  // namespace brenvale::platform::gtk
