// The tray menu exported over D-Bus (com.canonical.dbusmenu) for StatusNotifierItem hosts.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace brenvale::platform::gtk {

// Receives the id of the chosen entry ("open", "refresh", "autostart", "quit").
using MenuHandler = std::function<void(std::string_view id)>;

class TrayDbusMenu {
 public:
  // Exports the six tray entries at `object_path` on the session bus.
  TrayDbusMenu(const char* object_path, bool autostart_checked, MenuHandler on_menu);
  ~TrayDbusMenu();
  TrayDbusMenu(const TrayDbusMenu&) = delete;
  TrayDbusMenu& operator=(const TrayDbusMenu&) = delete;

  void set_autostart_checked(bool checked);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace brenvale::platform::gtk
