/*
 * Builds a libdbusmenu tree from tray::kMenu and serves it at the given object path. A click on an
 * entry comes back through on_item_activated, which finds the entry's id and the shared handlers
 * in its Activation, settles the token and calls the menu handler. After construction only the
 * check entry's mark changes, through set_autostart_checked.
 */
#include "platform/gtk/tray/dbusmenu.h"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <string>

#include "core/start/log.h"
#include "core/start/startup.h"
#include "platform/gtk/start/glib_ptr.h"
#include "tray/tray_menu.h"

namespace brenvale::platform::gtk {

namespace {

// One copy serves all entries: each Activation shares it, so it lives until the last entry's
// handler is freed.
struct Handlers {
  MenuHandler on_menu;
  std::function<std::string()> take_token;
};

// What an entry's "item-activated" handler holds: the handlers and the entry's id.
struct Activation {
  std::shared_ptr<Handlers> handlers;
  std::string id;
};

// `timestamp` is the one the host sent with the click: the X server time of the click where
// the host draws its menu with X.
void on_item_activated(DbusmenuMenuitem*, guint timestamp, gpointer data) {
  const auto& activation = *static_cast<Activation*>(data);
  const Handlers& handlers = *activation.handlers;
  // Taken on each click, before the menu handler runs, so that a token lent for this click cannot
  // be left over for the next. Without a take_token function the click counts as one without a
  // token.
  std::string token = handlers.take_token ? handlers.take_token() : std::string();
  log::expected("tray: \"" + activation.id + "\" chosen, " +
                (token.empty() ? "the host lent no focus" : "the host lent the focus") +
                ", time " + std::to_string(timestamp));
  // The log line above has to come first: from here on the token is filled from the click's time
  // and no longer tells whether the host lent one.
  if (token.empty()) token = core::user_time_token(timestamp);
  if (handlers.on_menu) handlers.on_menu(activation.id, token);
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

TrayDbusMenu::TrayDbusMenu(const char* object_path, std::string_view product_name,
                           bool autostart_checked, MenuHandler on_menu,
                           std::function<std::string()> take_token)
    : parts_(std::make_unique<Parts>()) {
  const auto handler = std::make_shared<Handlers>(Handlers{std::move(on_menu), std::move(take_token)});
  parts_->root = adopt(dbusmenu_menuitem_new());
  for (const tray::MenuEntry& entry : tray::kMenu) {
    const auto item = adopt(dbusmenu_menuitem_new());
    if (entry.kind == tray::EntryKind::separator) {
      dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_TYPE, "separator");
    } else {
      const std::string label = tray::menu_label(entry, product_name);
      dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_LABEL, label.c_str());
      dbusmenu_menuitem_property_set_bool(item.get(), DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
      // GLib calls free_activation when the handler goes, at the latest with its entry, so the
      // Activation needs no other owner. Separators get no handler and so report nothing.
      g_signal_connect_data(item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                            G_CALLBACK(on_item_activated),
                            new Activation{handler, std::string(entry.id)}, free_activation,
                            GConnectFlags(0));
    }
    // A check entry has been through the branch above as well, so it already has its label and
    // handler; only the mark is added here.
    if (entry.kind == tray::EntryKind::check) {
      dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                                     DBUSMENU_MENUITEM_TOGGLE_CHECK);
      // This sets the first mark only. A click does not move it: on_item_activated just reports
      // the choice, and the mark waits for set_autostart_checked.
      dbusmenu_menuitem_property_set_int(item.get(), DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                         toggle_state(autostart_checked));
      parts_->autostart = item.get();
    }
    // The root keeps its own reference to the entry, so the entry outlives `item`, and the bare
    // autostart pointer stays valid as long as the root does.
    dbusmenu_menuitem_child_append(parts_->root.get(), item.get());
  }
  parts_->server = adopt(dbusmenu_server_new(object_path));
  dbusmenu_server_set_root(parts_->server.get(), parts_->root.get());
}

TrayDbusMenu::~TrayDbusMenu() = default;

void TrayDbusMenu::set_autostart_checked(bool checked) {
  // A menu without a check entry has no mark to change.
  if (parts_->autostart == nullptr) return;
  dbusmenu_menuitem_property_set_int(parts_->autostart, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                     toggle_state(checked));
}

}  // namespace brenvale::platform::gtk
