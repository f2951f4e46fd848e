// The tray icon's menu: its six entries, and what choosing each of them does.
#pragma once

#include <array>
#include <string_view>

#include "core/result.h"

namespace brenvale::tray {

// The tray icon's id, as the rest of the program finds it.
inline constexpr std::string_view kTrayId = "brenvale-tray";
// The tooltip until the panel first reports an unread count.
inline constexpr std::string_view kInitialTooltip = "Brenvale";

inline constexpr std::string_view kOpenId = "open";
inline constexpr std::string_view kRefreshId = "refresh";
inline constexpr std::string_view kAutostartId = "autostart";
inline constexpr std::string_view kQuitId = "quit";

// Run in the main window by "Refresh all": the page's own full refresh when the refresh-all
// script installed it, else a plain reload.
inline constexpr std::string_view kRefreshExpression =
    "window.__brenvaleDesktopRefresh ? window.__brenvaleDesktopRefresh() : "
    "window.location.reload()";

enum class EntryKind { item, check, separator };

struct MenuEntry {
  EntryKind kind;
  std::string_view id;    // empty for separators
  std::string_view text;  // empty for separators
};

// Top to bottom. Every entry is enabled and has no keyboard shortcut; the check item's mark
// comes from launch at login (see initial_autostart_mark).
inline constexpr std::array<MenuEntry, 6> kMenu = {{
    {EntryKind::item, kOpenId, "Open Brenvale"},
    {EntryKind::item, kRefreshId, "Refresh all"},
    {EntryKind::separator, {}, {}},
    {EntryKind::check, kAutostartId, "Open at Login"},
    {EntryKind::separator, {}, {}},
    {EntryKind::item, kQuitId, "Quit Brenvale"},
}};

// What the menu commands need from the application. All calls happen on the main thread.
class MenuActions {
 public:
  virtual ~MenuActions() = default;

  // Un-minimise, show and focus the main window; failures are ignored.
  virtual void show_main_window() = 0;
  // Hand a script to the main window's webview without waiting for it; does nothing when
  // there is no main window, and a failure is ignored.
  virtual void eval_in_main_window(std::string_view script) = 0;

  virtual Result<bool> autostart_enabled() = 0;
  virtual Result<void> enable_autostart() = 0;
  virtual Result<void> disable_autostart() = 0;
  // The check mark of the "Open at Login" entry; a failure is ignored.
  virtual void set_autostart_checked(bool checked) = 0;

  // Ask the event loop to end the program with this code. When the request cannot reach the
  // loop, the implementation runs the exit clean-up and ends the process at once.
  virtual void exit(int code) = 0;
};

// The "Open at Login" mark when the menu is built: on when launch at login is on, off when it
// is off or the facility cannot tell.
bool initial_autostart_mark(MenuActions& actions);

// Runs the command of the chosen entry. The id is compared byte for byte with the four
// menu ids; any other id does nothing.
void handle_menu_event(std::string_view id, MenuActions& actions);

}  // namespace brenvale::tray
