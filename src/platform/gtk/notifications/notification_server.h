// Where the desktop's notification server answers, and the action a click on a notification's
// body (or its one button) reports: shared by the program's own notifications and by the ones
// the engine shows for the panel's service worker.
#pragma once

namespace brenvale::platform::gtk::notification_server {

inline constexpr const char* kName = "org.freedesktop.Notifications";
inline constexpr const char* kPath = "/org/freedesktop/Notifications";
inline constexpr const char* kInterface = "org.freedesktop.Notifications";
inline constexpr const char* kClickAction = "default";
// Servers that draw the default action as a button (xfce4-notifyd) need a label for it.
inline constexpr const char* kClickLabel = "Open";

}  // namespace brenvale::platform::gtk::notification_server
