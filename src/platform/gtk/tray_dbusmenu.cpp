/*
 * Builds the tray menu as a tree of dbusmenu items and serves it at the given object path. The
 * constructor turns each entry of the shared table into a child of the root and connects those
 * that can be chosen to one shared handler, which gets the entry's id. Later changes of the mark
 * go straight to the check item's property.
 */
#include "platform/gtk/tray_dbusmenu.h"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <string>

#include "platform/gtk/glib_ptr.h"
#include "tray/tray_menu.h"

namespace brenvale::platform::gtk {

namespace {

// What an entry's "item-activated" handler holds: the handler and the entry's id.
struct Activation {
  std::shared_ptr<MenuHandler> on_menu;
  std::string id;
};

void on_item_activated(DbusmenuMenuitem*, guint, gpointer data) {
  const auto& activation = *static_cast<Activation*>(data);
  // Calling an empty std::function would throw, so a menu without a handler ignores the choice.
  if (*activation.on_menu) (*activation.on_menu)(activation.id);
}

void free_activation(gpointer data, GClosure*) { delete static_cast<Activation*>(data); }

int toggle_state(bool checked) {
  return checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED;
}

}  // namespace

struct TrayDbusMenu::Parts {
  GObjectPtr<DbusmenuServer> server;
  GObjectPtr<DbusmenuMenuitem> root;
  DbusmenuMenuitem* autostart = nullptr;  // owned by root
};

TrayDbusMenu::TrayDbusMenu(const char* object_path, bool autostart_checked, MenuHandler on_menu)
    : parts_(std::make_unique<Parts>()) {
  const auto handler = std::make_shared<MenuHandler>(std::move(on_menu));
  parts_->root = adopt(dbusmenu_menuitem_new());
  for (const tray::MenuEntry& entry : tray::kMenu) {
    const auto item = adopt(dbusmenu_menuitem_new());
    if (entry.kind == tray::EntryKind::separator) {
      dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_TYPE, "separator");
    } else {
      const std::string label(entry.text);
      dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_LABEL, label.c_str());
      dbusmenu_menuitem_property_set_bool(item.get(), DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
      g_signal_connect_data(item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                            G_CALLBACK(on_item_activated),
                            new Activation{handler, std::string(entry.id)}, free_activation,
                            GConnectFlags(0));
    }
    if (entry.kind == tray::EntryKind::check) {
      dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                                     DBUSMENU_MENUITEM_TOGGLE_CHECK);
      dbusmenu_menuitem_property_set_int(item.get(), DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                         toggle_state(autostart_checked));
      // A plain pointer is enough: the root takes its own reference when the item is appended
      // below, and keeps it after this round's item is released.
      parts_->autostart = item.get();
    }
    dbusmenu_menuitem_child_append(parts_->root.get(), item.get());
  }
  parts_->server = adopt(dbusmenu_server_new(object_path));
  // The root is handed over once all entries are in it, so hosts get the complete menu at once.
  dbusmenu_server_set_root(parts_->server.get(), parts_->root.get());
}

// Defined here because unique_ptr needs the complete Parts to delete it.
TrayDbusMenu::~TrayDbusMenu() = default;

void TrayDbusMenu::set_autostart_checked(bool checked) {
  if (parts_->autostart == nullptr) return;
  // Setting the property is not an activation, so the handler does not hear of it.
  dbusmenu_menuitem_property_set_int(parts_->autostart, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                     toggle_state(checked));
}

}  // namespace brenvale::platform::gtk
