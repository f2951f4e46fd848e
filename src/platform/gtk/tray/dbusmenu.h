// The tray menu exported over D-Bus (com.canonical.dbusmenu) for StatusNotifierItem hosts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace brenvale::platform::gtk {

// Receives the id of the chosen entry ("open", "refresh", "autostart", "quit") and the
// activation token that lends the focus for the click: the one the tray host provided, else
// a user-time token (core::user_time_token) with the time of the click, "_TIME0" when the host
// told none.
using MenuHandler = std::function<void(std::string_view id, const std::string& activation_token)>;

class TrayDbusMenu {
 public:
  // Exports the six tray entries at `object_path` on the session bus, labelled with the
  // product's name where they name it. `take_token` gives the activation token the host
  // provided for this click, if any, and forgets it.
  TrayDbusMenu(const char* object_path, std::string_view product_name, bool autostart_checked,
               MenuHandler on_menu, std::function<std::string()> take_token);
  ~TrayDbusMenu();
  TrayDbusMenu(const TrayDbusMenu&) = delete;
  TrayDbusMenu& operator=(const TrayDbusMenu&) = delete;

  void set_autostart_checked(bool checked);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace brenvale::platform::gtk
