// Desktop notifications through the notification server (org.freedesktop.Notifications).
// Each notification waits for the user's answer on a detached worker thread of its own, so
// nothing here ever blocks the main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace brenvale::platform::gtk {

// How a notification's worker ended.
enum class NotificationOutcome {
  clicked,    // the user clicked the notification itself (action "default")
  action,     // the user chose one of the notification's own actions
  dismissed,  // closed, expired, or answered in any other way
  failed,     // no notification server, the server refused it, or it went away
};

// A button of the notification: the key it is reported by and the label it shows.
struct NotificationAction {
  std::string key;
  std::string label;
};

struct NotificationHandlers {
  // After a click on the notification, with its route. Runs on the worker thread: the
  // application hands window work to the main thread from here.
  std::function<void(std::optional<std::string> route)> on_click;
  // The worker's last act, on the worker thread. Optional.
  std::function<void(NotificationOutcome)> on_end;
  // Buttons besides the click on the notification itself. Optional.
  std::vector<NotificationAction> actions;
  // After one of `actions` was chosen, with its key, on the worker thread. Optional.
  std::function<void(const std::string& key)> on_action;
};

// Shows a notification with this title and body (shown as plain text, no sound) and waits,
// on a new detached thread named "brenvale-notify" with a 256 KiB stack, for the user's
// answer. Returns at once; the error is the system's text when the thread cannot start.
Result<void> spawn_notification(std::string title, std::string body,
                                std::optional<std::string> route, NotificationHandlers handlers);

}  // namespace brenvale::platform::gtk
