// Notifications that the engine shows by itself: those of a service worker
// (registration.showNotification) never reach the view's show-notification signal; the engine
// sends them to the notification server on the program's own session-bus connection and, on a
// click, tells the worker (notificationclick). A filter on that connection makes them behave
// like the program's other notifications: the click is their default action, labelled "Open",
// they make no sound, a click brings the main window forward (with the activation token the
// server lends, for the focus on Wayland), and at most kMaxWaitingNotifications of them wait
// on the server at once: the oldest beyond that is closed through the server.
#pragma once

#include <gio/gio.h>

#include <memory>

#include "core/start/facilities.h"
#include "platform/gtk/start/main_thread.h"

namespace brenvale::platform::gtk {

class EngineNotifications {
 public:
  // Starts at once; the session bus is reached without blocking.
  explicit EngineNotifications(MainThreadHandle<core::Window> window);
  ~EngineNotifications();
  EngineNotifications(const EngineNotifications&) = delete;
  EngineNotifications& operator=(const EngineNotifications&) = delete;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace brenvale::platform::gtk
