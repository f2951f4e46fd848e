// Connects the facilities of the other parts of the shell (tray, notifications, badge,
// launch at login, window state, close notice) to the application's hooks.
#pragma once

#include "platform/gtk/application.h"

namespace brenvale::platform::gtk {

void wire_facilities(Application& app);

}  // namespace brenvale::platform::gtk
