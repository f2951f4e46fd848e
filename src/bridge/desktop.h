// What the bridge commands need from the desktop. The platform layer implements it over
// the real window, tray, notification server and autostart entry; tests replace it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"

namespace brenvale::bridge {

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Launch at login.
  virtual Result<bool> autostart_enabled() = 0;
  virtual Result<void> enable_autostart() = 0;
  virtual Result<void> disable_autostart() = 0;

  // Attention request on the main window, when it exists; failures are swallowed.
  virtual void request_attention(bool critical) = 0;
  // Starts a detached notification worker; the error is the system's text when it cannot.
  virtual Result<void> spawn_notification(std::string title, std::string body,
                                          std::optional<std::string> route) = 0;
  // Dock badge of the main window: nullopt clears it. Failures are swallowed.
  virtual void set_badge(std::optional<std::uint32_t> count) = 0;
  // Tooltip of the tray icon, when it exists. Failures are swallowed.
  virtual void set_tray_tooltip(const std::string& text) = 0;
};

}  // namespace brenvale::bridge
