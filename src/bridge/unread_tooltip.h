#pragma once

#include <cstdint>
#include <string>

namespace brenvale::bridge {

// The tray icon's tooltip for an unread count: "Brenvale", "Brenvale — 1 new notification",
// "Brenvale — {count} new notifications" (an em dash between single spaces).
std::string unread_tooltip(std::uint64_t count);

// The tooltip while the panel says there is something new without a count (a web app's badge
// set with no number): "Brenvale — new notifications".
std::string uncounted_unread_tooltip();

}  // namespace brenvale::bridge
