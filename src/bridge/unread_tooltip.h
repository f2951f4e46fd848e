#pragma once

#include <cstdint>
#include <string>

namespace brenvale::bridge {

// The tray icon's tooltip for an unread count: "Brenvale", "Brenvale — 1 new notification",
// "Brenvale — {count} new notifications" (an em dash between single spaces).
std::string unread_tooltip(std::uint32_t count);

}  // namespace brenvale::bridge
