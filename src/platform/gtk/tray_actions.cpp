/*
 * Forwards each menu command to the application, the autostart entry or the tray icon, and hands
 * their results back unchanged.
 */
#include "platform/gtk/tray_actions.h"

#include <string>

#include "platform/gtk/tray_icon.h"

namespace brenvale::platform::gtk {

void AppMenuActions::show_main_window() { app_.show_main_window(); }

void AppMenuActions::eval_in_main_window(std::string_view script) {
  // The script is copied into a string of its own, since a view need not end in a null.
  app_.eval_script(std::string(script));
}

Result<bool> AppMenuActions::autostart_enabled() { return autostart_.is_enabled(); }
Result<void> AppMenuActions::enable_autostart() { return autostart_.enable(); }
Result<void> AppMenuActions::disable_autostart() { return autostart_.disable(); }

void AppMenuActions::set_autostart_checked(bool checked) {
  if (tray_ != nullptr) tray_->set_autostart_checked(checked);
}

void AppMenuActions::exit(int code) { app_.exit(code); }

}  // namespace brenvale::platform::gtk
