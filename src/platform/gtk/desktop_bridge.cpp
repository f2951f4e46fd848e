/*
 * Forwards the bridge's desktop commands to the application's hooks, testing at each call whether
 * the hook is set. Without its hook, a command that returns a Result fails with a message, while a
 * badge or tray text is dropped silently. Attention requests need no hook and go to the App.
 */
#include "platform/gtk/desktop_bridge.h"

#include <utility>

namespace brenvale::platform::gtk {
namespace {

// "launch at login" gives "launch at login is not available".
Error not_available(const char* facility) {
  return Error{std::string(facility) + " is not available"};
}

}  // namespace

Result<bool> DesktopBridge::autostart_enabled() {
  if (!hooks_.autostart_enabled) return not_available("launch at login");
  return hooks_.autostart_enabled();
}

Result<void> DesktopBridge::enable_autostart() {
  // One hook switches both ways, so enabling and disabling are available or missing together.
  if (!hooks_.set_autostart) return not_available("launch at login");
  return hooks_.set_autostart(true);
}

Result<void> DesktopBridge::disable_autostart() {
  if (!hooks_.set_autostart) return not_available("launch at login");
  return hooks_.set_autostart(false);
}

void DesktopBridge::request_attention(bool critical) { app_.request_attention(critical); }

Result<void> DesktopBridge::spawn_notification(std::string title, std::string body,
                                               std::optional<std::string> route) {
  if (!hooks_.spawn_notification) return not_available("the notification service");
  return hooks_.spawn_notification(std::move(title), std::move(body), std::move(route));
}

void DesktopBridge::set_badge(std::optional<std::uint32_t> count) {
  if (hooks_.set_badge) hooks_.set_badge(count);
}

void DesktopBridge::set_tray_tooltip(const std::string& text) {
  if (hooks_.set_tray_tooltip) hooks_.set_tray_tooltip(text);
}

}  // namespace brenvale::platform::gtk
