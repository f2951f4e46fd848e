// Desktop notifications through the notification server (org.freedesktop.Notifications).
// Each notification waits for the user's answer on a detached worker thread, so nothing here
// ever blocks the main thread. The workers are bounded: a server that never closes
// notifications would otherwise keep one thread per notification for the rest of the day.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/config.h"
#include "core/start/facilities.h"
#include "platform/gtk/start/main_thread.h"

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

// Lets the program take back a notification it no longer stands by (a download's "Cancel"
// once the download has ended): the server is asked to close it and its worker ends as
// dismissed. Shared between the program and the notification's worker.
class NotificationWithdrawal {
 public:
  // Any thread: at once when the notification is shown, else as soon as it is.
  void withdraw();

  // The worker's side: `close` takes the notification away while it is shown.
  void shown(std::function<void()> close);
  void ended();

 private:
  std::mutex mutex_;
  bool withdrawn_ = false;
  std::function<void()> close_;
};

struct NotificationHandlers {
  // After a click on the notification, with its route and the activation token the server
  // lent for the click (empty when it sent none), which lets the window take the focus on
  // Wayland. Runs on the worker thread: the application hands window work to the main thread
  // from here.
  std::function<void(std::optional<std::string> route, std::string activation_token)> on_click;
  // The worker's last act, on the worker thread. Optional.
  std::function<void(NotificationOutcome)> on_end;
  // Buttons besides the click on the notification itself. Optional.
  std::vector<NotificationAction> actions;
  // After one of `actions` was chosen, with its key, on the worker thread. Optional.
  std::function<void(const std::string& key)> on_action;
  // For taking the notification back. Optional.
  std::shared_ptr<NotificationWithdrawal> withdrawal;
};

// Whom the notifications come from: the program's name and desktop entry (its identifier), and
// its icon by name when the icon is installed in the icon theme, else the built-in picture as
// pixels.
struct NotificationSender {
  std::string app_name;
  std::string desktop_entry;
  std::string icon_name;
  config::Icon image;
};

// How many notifications wait for an answer at most. A chat burst after a reconnect brings a
// few dozen; a notification server shows a handful at a time and keeps a few dozen at best,
// so the oldest beyond this are stale anyway. Each waiting one costs a thread (a 256 KiB
// stack, its own main context and three signal subscriptions).
inline constexpr std::size_t kMaxWaitingNotifications = 64;

// Set once the icon theme can be asked (at set-up); notifications before that carry no name,
// desktop entry or icon. Any thread.
void set_notification_sender(NotificationSender sender);

class AppNotifications;
// Where notifications go instead of the notification server while it is in use: the desktop's
// own application notifications (see app_notifications.h). Null to stop. Main thread; the
// route must stay until it is replaced.
void route_notifications_to(AppNotifications* route);

// Shows a notification with this title and body (shown as plain text, no sound) and waits,
// on a detached thread named "brenvale-notify" with a 256 KiB stack, for the user's answer;
// or, while the desktop's application notifications are in use (route_notifications_to),
// sends it there, where the answer comes on the main thread and no thread waits.
// The notification's default action, labelled "Open" for servers that draw it as a button,
// is the click. When kMaxWaitingNotifications already wait, the oldest shown one is closed
// through the server (its worker ends as dismissed) and the worker that ends shows this one
// next. Returns at once; the error is the system's text when a thread cannot start.
Result<void> spawn_notification(std::string title, std::string body,
                                std::optional<std::string> route, NotificationHandlers handlers);

// Notification workers running now (waiting, or about to show or end).
std::size_t notification_workers();

// The notifications of the running application. A click brings the main window forward and
// tells the page which route to open (the event desktop://open-route). The workers reach the
// window only through `window`, so a click after the window has gone does nothing.
class Notifier final : public core::Notifications {
 public:
  explicit Notifier(MainThreadHandle<core::Window> window) : window_(std::move(window)) {}

  Result<void> notify(std::string title, std::string body,
                      std::optional<std::string> route) override;

  // A web notification of a page that holds the notification permission. After a click the
  // main window comes forward, then `clicked` runs, both on the main thread. False when it
  // cannot be shown.
  bool show_web_notification(std::string title, std::string body, std::function<void()> clicked);

 private:
  MainThreadHandle<core::Window> window_;
};

}  // namespace brenvale::platform::gtk
