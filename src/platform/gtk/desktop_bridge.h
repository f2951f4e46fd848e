// The desktop facilities behind the bridge commands: attention on the main window here,
// the rest delegated to the hooks of the facilities that provide them.
#pragma once

#include "bridge/desktop.h"
#include "platform/app.h"
#include "platform/gtk/hooks.h"

namespace brenvale::platform::gtk {

class DesktopBridge final : public bridge::Desktop {
 public:
  DesktopBridge(const Hooks& hooks, App& app) : hooks_(hooks), app_(app) {}

  Result<bool> autostart_enabled() override;
  Result<void> enable_autostart() override;
  Result<void> disable_autostart() override;
  void request_attention(bool critical) override;
  Result<void> spawn_notification(std::string title, std::string body,
                                  std::optional<std::string> route) override;
  void set_badge(std::optional<std::uint32_t> count) override;
  void set_tray_tooltip(const std::string& text) override;

 private:
  const Hooks& hooks_;
  App& app_;
};

}  // namespace brenvale::platform::gtk
