/*
 * Draws the tray icon through GtkStatusIcon and opens a GtkMenu built from the shared table of
 * entries. The constructor fills the menu, then creates the icon hidden and connects its clicks;
 * set_visible() brings it up later. A chosen entry reaches the one handler with its id and a token
 * made from the time of the click. Whether a tray has taken the icon in comes as a bare
 * notification, after which the owner asks embedded().
 */
#include "platform/gtk/tray/status_icon.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

#include <string>

#include "core/start/startup.h"
#include "platform/gtk/start/glib_ptr.h"
#include "platform/gtk/window/icon_pixbuf.h"
#include "tray/tray_menu.h"

// GtkStatusIcon is deprecated in GTK 3 but remains the only X11 tray icon it offers; this
// file is the one place that uses it.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace brenvale::platform::gtk {

namespace {

// One per menu entry, owned by its signal connection and freed with it; the entries share a single
// handler.
struct Activation {
  std::shared_ptr<MenuHandler> on_menu;
  std::string id;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  const auto& activation = *static_cast<Activation*>(data);
  // The menu is this program's own: the click is the event being handled now.
  if (*activation.on_menu) {
    (*activation.on_menu)(activation.id, core::user_time_token(gtk_get_current_event_time()));
  }
}

void free_activation(gpointer data, GClosure*) { delete static_cast<Activation*>(data); }

void popup(GtkStatusIcon* icon, guint button, guint32 time, GtkMenu* menu) {
  gtk_menu_popup(menu, nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
}

void on_activate(GtkStatusIcon* icon, gpointer menu) {
  // The "activate" signal brings neither button nor time, so the first button and the time of the
  // event being handled stand in for them.
  popup(icon, 1, gtk_get_current_event_time(), GTK_MENU(menu));
}

void on_popup_menu(GtkStatusIcon* icon, guint button, guint time, gpointer menu) {
  popup(icon, button, time, GTK_MENU(menu));
}

void unref_menu(gpointer menu, GClosure*) { g_object_unref(menu); }

struct EmbeddedWatch {
  std::function<void()> on_changed;
};

// Passes on that the property changed, not its value.
void on_embedded_notify(GObject*, GParamSpec*, gpointer data) {
  const auto& watch = *static_cast<EmbeddedWatch*>(data);
  if (watch.on_changed) watch.on_changed();
}

void free_embedded_watch(gpointer data, GClosure*) { delete static_cast<EmbeddedWatch*>(data); }

}  // namespace

struct TrayStatusIcon::Parts {
  GObjectPtr<GtkStatusIcon> icon;
  GObjectPtr<GtkWidget> menu;
  GtkCheckMenuItem* autostart = nullptr;  // owned by menu
  gulong autostart_handler = 0;           // its "activate" handler
};

TrayStatusIcon::TrayStatusIcon(const config::Icon& icon, const std::string& title,
                               const std::string& tooltip, bool autostart_checked,
                               MenuHandler on_menu,
                               std::function<void()> on_embedded_changed)
    : parts_(std::make_unique<Parts>()) {
  const auto handler = std::make_shared<MenuHandler>(std::move(on_menu));
  parts_->menu = GObjectPtr<GtkWidget>(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
  for (const tray::MenuEntry& entry : tray::kMenu) {
    const std::string label = tray::menu_label(entry, title);
    GtkWidget* item = nullptr;
    switch (entry.kind) {
      case tray::EntryKind::separator: item = gtk_separator_menu_item_new(); break;
      case tray::EntryKind::item: item = gtk_menu_item_new_with_label(label.c_str()); break;
      case tray::EntryKind::check:
        item = gtk_check_menu_item_new_with_label(label.c_str());
        parts_->autostart = GTK_CHECK_MENU_ITEM(item);
        gtk_check_menu_item_set_active(parts_->autostart, autostart_checked);
        break;
    }
    // Connected after the mark is set: changing the mark emits "activate" too.
    if (entry.kind != tray::EntryKind::separator) {
      const gulong id = g_signal_connect_data(item, "activate", G_CALLBACK(on_item_activate),
                                              new Activation{handler, std::string(entry.id)},
                                              free_activation, GConnectFlags(0));
      // The id is kept for the check entry alone, because set_autostart_checked() has to block
      // that handler.
      if (entry.kind == tray::EntryKind::check) parts_->autostart_handler = id;
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(parts_->menu.get()), item);
  }
  // GTK 3 creates menu items hidden; this shows the items, while the menu itself waits for
  // popup().
  gtk_widget_show_all(parts_->menu.get());

  parts_->icon = adopt(gtk_status_icon_new());
  GtkStatusIcon* status_icon = parts_->icon.get();
  // Without a usable pixbuf the icon simply gets no image; construction goes on.
  if (const auto pixbuf = pixbuf_of(icon)) {
    gtk_status_icon_set_from_pixbuf(status_icon, pixbuf.value().get());
  }
  gtk_status_icon_set_name(status_icon, std::string(tray::kTrayId).c_str());
  gtk_status_icon_set_title(status_icon, title.c_str());
  gtk_status_icon_set_tooltip_text(status_icon, tooltip.c_str());
  // A GtkStatusIcon starts out visible, so it is hidden here until set_visible(true).
  gtk_status_icon_set_visible(status_icon, FALSE);
  // Each of the two click handlers holds its own reference to the menu, released by unref_menu
  // when the connection ends, so a click cannot meet a freed menu.
  g_signal_connect_data(status_icon, "activate", G_CALLBACK(on_activate),
                        g_object_ref(parts_->menu.get()), unref_menu, GConnectFlags(0));
  g_signal_connect_data(status_icon, "popup-menu", G_CALLBACK(on_popup_menu),
                        g_object_ref(parts_->menu.get()), unref_menu, GConnectFlags(0));
  g_signal_connect_data(status_icon, "notify::embedded", G_CALLBACK(on_embedded_notify),
                        new EmbeddedWatch{std::move(on_embedded_changed)}, free_embedded_watch,
                        GConnectFlags(0));
}

// The icon goes first, so no click can open the menu while it is taken down. The menu is destroyed
// explicitly, which dismantles it even if something else still holds a reference; parts_ then
// drops its own.
TrayStatusIcon::~TrayStatusIcon() {
  gtk_status_icon_set_visible(parts_->icon.get(), FALSE);
  parts_->icon.reset();
  gtk_widget_destroy(parts_->menu.get());
}

void TrayStatusIcon::set_visible(bool visible) {
  gtk_status_icon_set_visible(parts_->icon.get(), visible);
}

bool TrayStatusIcon::visible() const { return gtk_status_icon_get_visible(parts_->icon.get()); }

bool TrayStatusIcon::embedded() const {
  // A hidden icon counts as not embedded, whatever GTK reports for it.
  return visible() && gtk_status_icon_is_embedded(parts_->icon.get());
}

// A system tray owns the selection _NET_SYSTEM_TRAY_S<screen> (the XEmbed system tray
// protocol).
bool TrayStatusIcon::tray_manager_present() const {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  // On Wayland the default display is not an X11 one, and the X calls below must not be made on
  // it.
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  // For screen 0 the name is _NET_SYSTEM_TRAY_S0. An owner other than None means a tray is
  // running, even while this icon is hidden.
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(xdisplay));
  return XGetSelectionOwner(xdisplay, gdk_x11_get_xatom_by_name_for_display(
                                          display, selection.c_str())) != None;
#else
  return false;
#endif
}

void TrayStatusIcon::set_tooltip(const std::string& text) {
  gtk_status_icon_set_tooltip_text(parts_->icon.get(), text.c_str());
}

// GTK 3 turns a change of the mark into an "activate" of the item, as if the user had chosen
// it; the menu's handler must not hear it, or it would change launch at login again (and,
// with a mark that differs from what the facility reports, again and again).
void TrayStatusIcon::set_autostart_checked(bool checked) {
  // Stays null when the table has no check entry.
  if (parts_->autostart == nullptr) return;
  g_signal_handler_block(parts_->autostart, parts_->autostart_handler);
  gtk_check_menu_item_set_active(parts_->autostart, checked);
  g_signal_handler_unblock(parts_->autostart, parts_->autostart_handler);
}

// The pointer is borrowed: the menu is destroyed together with this object.
GtkMenu* TrayStatusIcon::menu() const { return GTK_MENU(parts_->menu.get()); }

}  // namespace brenvale::platform::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
