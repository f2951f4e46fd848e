// The program's icon as the desktop knows it: by name in the icon theme, once installed.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "config/config.h"

namespace brenvale::platform::gtk {

// The program's icon is installed under its identifier. That name when the icon theme has
// the icon (the program is installed, system-wide or in ~/.local), else empty: peers are then
// given the built-in picture instead. Main thread, with GTK initialised.
std::string installed_icon_name(const std::string& identifier);

// The sizes the tray and the window get, in pixels: what panels draw at scale 1 and 2.
inline constexpr std::array<unsigned, 6> kAppIconSizes = {16, 22, 24, 32, 48, 64};

// The icon at each of kAppIconSizes, smallest first: the built-in 32 px icon as it is, the
// others drawn down from the 128 px artwork. Only `built_in` when the artwork cannot be read.
std::vector<config::Icon> app_icon_sizes(const config::Icon& built_in);

}  // namespace brenvale::platform::gtk
