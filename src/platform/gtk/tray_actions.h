// What the tray menu's commands do in the running application: the window through the
// application handle, launch at login through the autostart entry, the mark through the tray.
#pragma once

#include "platform/app.h"
#include "platform/posix/autostart.h"
#include "tray/tray_menu.h"

namespace brenvale::platform::gtk {

class TrayIcon;

class AppMenuActions final : public tray::MenuActions {
 public:
  // `tray` may be null until the tray icon exists; the mark is then not set.
  AppMenuActions(App& app, const posix::Autostart& autostart, TrayIcon* tray = nullptr)
      : app_(app), autostart_(autostart), tray_(tray) {}

  void set_tray(TrayIcon* tray) { tray_ = tray; }

  void show_main_window() override;
  void eval_in_main_window(std::string_view script) override;
  Result<bool> autostart_enabled() override;
  Result<void> enable_autostart() override;
  Result<void> disable_autostart() override;
  void set_autostart_checked(bool checked) override;
  void exit(int code) override;

 private:
  App& app_;
  const posix::Autostart& autostart_;
  TrayIcon* tray_;
};

}  // namespace brenvale::platform::gtk
