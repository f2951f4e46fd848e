// The tray icon for desktops without a StatusNotifierItem host: a plain X11 tray icon
// (GtkStatusIcon) with the same menu as a GtkMenu, opened by a left or a right click.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "config/config.h"
#include "platform/gtk/tray/dbusmenu.h"

namespace brenvale::platform::gtk {

class TrayStatusIcon {
 public:
  // Built hidden. `on_embedded_changed` tells when a system tray takes the icon in or lets
  // it go.
  TrayStatusIcon(const config::Icon& icon, const std::string& title, const std::string& tooltip,
                 bool autostart_checked, MenuHandler on_menu,
                 std::function<void()> on_embedded_changed);
  ~TrayStatusIcon();
  TrayStatusIcon(const TrayStatusIcon&) = delete;
  TrayStatusIcon& operator=(const TrayStatusIcon&) = delete;

  void set_visible(bool visible);
  bool visible() const;
  // Whether a system tray shows the icon.
  bool embedded() const;
  // Whether a system tray runs on the X display, which may take the icon in.
  bool tray_manager_present() const;
  void set_tooltip(const std::string& text);
  // The "Open at Login" mark, set without the menu's handler hearing of it.
  void set_autostart_checked(bool checked);
  // The menu a click on the icon opens.
  GtkMenu* menu() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace brenvale::platform::gtk
