// The program's icon as the desktop knows it: by name in the icon theme, once installed.
#pragma once

#include <string>

namespace brenvale::platform::gtk {

inline constexpr const char* kAppIconName = "com.brenvale.desktop";

// kAppIconName when the icon theme has the icon (the program is installed, system-wide or in
// ~/.local), else empty: peers are then given the built-in picture instead. Main thread, with
// GTK initialised.
std::string installed_icon_name();

}  // namespace brenvale::platform::gtk
