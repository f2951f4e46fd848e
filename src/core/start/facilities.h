// The desktop facilities of the running application, as the bridge commands and the tray
// menu use them. Each has one implementation in the platform layer (GTK or POSIX); tests put
// fakes in their place. A facility that does not exist (yet) is a null pointer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace brenvale::core {

// The main window and the page in its webview. Every call may come from any thread.
class Window {
 public:
  virtual ~Window() = default;
  // Un-minimise, show and focus the main window; nothing when there is none.
  virtual void show_main_window() = 0;
  // show_main_window with the focus lent by another program: an activation token from a
  // second launch or a notification server (xdg-activation on Wayland, a startup id on X11).
  // An empty token is a plain show_main_window.
  virtual void present_main_window(std::string activation_token) {
    (void)activation_token;
    show_main_window();
  }
  // The urgency hint on the main window until it gains the focus.
  virtual void request_attention(bool critical) = 0;
  // The desktop's print dialog for the page the main window shows; a window that cannot
  // print does nothing.
  virtual void print_page() {}
  // Evaluates script in the main frame of the page; does not wait.
  virtual void eval_script(std::string script) = 0;
  // Delivers an event to the page's listeners, only when the page's origin may listen.
  // `payload_json` is a JSON value as the bridge's records write it, delivered as it is.
  virtual void emit_event(std::string event, std::string payload_json) = 0;
  // The exit path: the window state is saved, then the event loop ends and the process exits
  // with `status`.
  virtual void exit(int status) = 0;
};

// Launch at login.
class LaunchAtLogin {
 public:
  virtual ~LaunchAtLogin() = default;
  virtual Result<bool> is_enabled() const = 0;
  virtual Result<void> enable() const = 0;
  virtual Result<void> disable() const = 0;
};

// Desktop notifications.
class Notifications {
 public:
  virtual ~Notifications() = default;
  // Posts a notification; a click on it brings the main window forward and tells the page
  // which route to open. The error is the system's text when it cannot be posted.
  virtual Result<void> notify(std::string title, std::string body,
                              std::optional<std::string> route) = 0;
};

// The unread badge on the dock icon.
class UnreadBadge {
 public:
  virtual ~UnreadBadge() = default;
  // 0 removes the badge. Never blocks; a missing dock is ignored.
  virtual void set_count(std::uint64_t count) = 0;
};

// The tray icon.
class Tray {
 public:
  virtual ~Tray() = default;
  // The unread count the panel last reported, which the tooltip shows; nullopt when the panel
  // says that something is new without a count.
  virtual void set_unread_count(std::optional<std::uint64_t> count) = 0;
  // The check mark of the "Open at Login" entry.
  virtual void set_autostart_checked(bool checked) = 0;
  // Whether something shows the icon, so that a hidden window can be brought back from it.
  virtual bool has_host() const = 0;
};

struct Facilities {
  Window* window = nullptr;
  LaunchAtLogin* launch_at_login = nullptr;
  Notifications* notifications = nullptr;
  UnreadBadge* badge = nullptr;
  Tray* tray = nullptr;
};

// The text of a call to a facility that does not exist.
Error not_available(std::string_view facility);

// Whether launch at login is on; off when it is not available or cannot tell (the reason is
// logged).
bool launch_at_login_on(const Facilities& facilities);

}  // namespace brenvale::core
