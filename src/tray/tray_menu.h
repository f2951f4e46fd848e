// The tray icon's menu: its six entries, and what choosing each of them does.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/start/facilities.h"

namespace brenvale::tray {

// The tray icon's id, as the rest of the program finds it.
inline constexpr std::string_view kTrayId = "brenvale-tray";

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
  bool names_product = false;  // the product's name follows the text
};

// Top to bottom. Every entry is enabled and has no keyboard shortcut; the check item's mark
// comes from launch at login (see initial_autostart_mark).
inline constexpr std::array<MenuEntry, 6> kMenu = {{
    {EntryKind::item, kOpenId, "Open", true},
    {EntryKind::item, kRefreshId, "Refresh all"},
    {EntryKind::separator, {}, {}},
    {EntryKind::check, kAutostartId, "Open at Login"},
    {EntryKind::separator, {}, {}},
    {EntryKind::item, kQuitId, "Quit", true},
}};

// The entry's label as the menu shows it: "Open Brenvale", "Refresh all" ...
std::string menu_label(const MenuEntry& entry, std::string_view product_name);

// The "Open at Login" mark when the menu is built: on when launch at login is on, off when it
// is off or the facility cannot tell.
bool initial_autostart_mark(const core::Facilities& facilities);

// Runs the command of the chosen entry on the application's facilities (main thread). The id
// is compared byte for byte with the four menu ids; any other id does nothing. The window
// comes forward with `activation_token`, the focus the tray host lent for the click (see
// core::Window::present_main_window); empty when it lent none.
void handle_menu_event(std::string_view id, const core::Facilities& facilities,
                       const std::string& activation_token = {});

}  // namespace brenvale::tray
