#include "tray/tray_menu.h"

namespace brenvale::tray {

static_assert(kRefreshExpression.size() == 94);

namespace {

// Flip launch at login, then show what the facility reports afterwards, whatever the menu
// showed before and whether or not the change took effect.
void toggle_autostart(MenuActions& actions) {
  const bool on = actions.autostart_enabled().value_or(false);
  if (on) {
    (void)actions.disable_autostart();
  } else {
    (void)actions.enable_autostart();
  }
  actions.set_autostart_checked(actions.autostart_enabled().value_or(false));
}

}  // namespace

bool initial_autostart_mark(MenuActions& actions) {
  return actions.autostart_enabled().value_or(false);
}

void handle_menu_event(std::string_view id, MenuActions& actions) {
  if (id == kOpenId) {
    actions.show_main_window();
  } else if (id == kRefreshId) {
    actions.show_main_window();
    actions.eval_in_main_window(kRefreshExpression);
  } else if (id == kAutostartId) {
    toggle_autostart(actions);
  } else if (id == kQuitId) {
    actions.exit(0);
  }
}

}  // namespace brenvale::tray
