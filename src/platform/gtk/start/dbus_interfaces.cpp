/*
 * Turns embedded D-Bus XML into interface descriptions, each parsed on first request and then
 * shared, and derives the reply type of a method from them.
 */
#include "platform/gtk/start/dbus_interfaces.h"

#include <string>

namespace brenvale::platform::gtk {

namespace {

// Parses the XML of a one-interface node; the node is kept for the life of the process.
GDBusInterfaceInfo* parse_interface(std::string_view xml, const char* name) {
  GError* error = nullptr;
  const std::string text(xml);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(text.c_str(), &error);
  // g_error ends the process, so the lines after it can rely on a valid node, and likewise on a
  // valid interface below.
  if (node == nullptr) g_error("D-Bus interface %s: %s", name, error->message);
  GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(node, name);
  if (info == nullptr) g_error("D-Bus interface %s is missing from its XML", name);
  // Builds the hash tables that GLib uses for later lookups by name.
  g_dbus_interface_info_cache_build(info);
  return info;
}

}  // namespace

GDBusInterfaceInfo* status_notifier_item_interface() {
  // A function-local static is initialised once even if several threads arrive together; later
  // calls return the same pointer, which callers must not free.
  static GDBusInterfaceInfo* info =
      parse_interface(dbus_xml::status_notifier_item, "org.kde.StatusNotifierItem");
  return info;
}

GDBusInterfaceInfo* status_notifier_watcher_interface() {
  static GDBusInterfaceInfo* info =
      parse_interface(dbus_xml::status_notifier_watcher, "org.kde.StatusNotifierWatcher");
  return info;
}

GDBusInterfaceInfo* notifications_interface() {
  static GDBusInterfaceInfo* info =
      parse_interface(dbus_xml::notifications, "org.freedesktop.Notifications");
  return info;
}

GDBusInterfaceInfo* launcher_entry_interface() {
  static GDBusInterfaceInfo* info =
      parse_interface(dbus_xml::launcher_entry, "com.canonical.Unity.LauncherEntry");
  return info;
}

// Joins the out argument signatures into a tuple: s and u give (su), and no out arguments give ().
// An unknown method gives null, which callers must check. The caller owns the returned type.
GVariantTypePtr reply_type(GDBusInterfaceInfo* interface, const char* method) {
  GDBusMethodInfo* info = g_dbus_interface_info_lookup_method(interface, method);
  if (info == nullptr) return nullptr;
  std::string signature = "(";
  for (GDBusArgInfo** arg = info->out_args; arg != nullptr && *arg != nullptr; ++arg) {
    signature += (*arg)->signature;
  }
  signature += ")";
  return GVariantTypePtr(g_variant_type_new(signature.c_str()));
}

}  // namespace brenvale::platform::gtk
