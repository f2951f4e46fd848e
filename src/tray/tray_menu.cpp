/*
 * Carries out tray menu clicks through the pointers in core::Facilities and keeps no state of its
 * own. The window, launch_at_login and tray pointers may each be null, and the step that needs one
 * is then skipped.
 */
#include "tray/tray_menu.h"

#include <string>

#include "core/start/log.h"

namespace brenvale::tray {

// Pins the length of the script text, so an edit that changes it must update this number too.
static_assert(kRefreshExpression.size() == 94);

namespace {

// Flip launch at login, then show what the facility reports afterwards, whatever the menu
// showed before and whether or not the change took effect.
void toggle_autostart(const core::Facilities& facilities) {
  if (core::LaunchAtLogin* launch_at_login = facilities.launch_at_login) {
    // Decides the direction from the facility, not the mark: if it reports off while the menu
    // still shows on, the click enables it.
    const bool on = core::launch_at_login_on(facilities);
    Result<void> changed = on ? launch_at_login->disable() : launch_at_login->enable();
    if (!changed) log::unexpected("tray: launch at login unchanged: " + changed.error().message);
  } else {
    log::expected("tray: launch at login is not available");
  }
  if (facilities.tray) facilities.tray->set_autostart_checked(core::launch_at_login_on(facilities));
}

}  // namespace

std::string menu_label(const MenuEntry& entry, std::string_view product_name) {
  std::string label(entry.text);
  if (entry.names_product) label += " " + std::string(product_name);
  return label;
}

bool initial_autostart_mark(const core::Facilities& facilities) {
  return core::launch_at_login_on(facilities);
}

// An id that matches none of the four does nothing.
void handle_menu_event(std::string_view id, const core::Facilities& facilities,
                       const std::string& activation_token) {
  core::Window* window = facilities.window;
  if (id == kOpenId) {
    if (window) window->present_main_window(activation_token);
  } else if (id == kRefreshId) {
    if (window) window->present_main_window(activation_token);
    if (window) window->eval_script(std::string(kRefreshExpression));
  } else if (id == kAutostartId) {
    toggle_autostart(facilities);
  } else if (id == kQuitId) {
    if (window) window->exit(0);
  }
}

}  // namespace brenvale::tray
