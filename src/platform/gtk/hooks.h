// The points where the facilities of other parts of the shell plug into the application:
// launch at login, window state, notifications, tray, badge and the close notice. Every hook
// is optional; an empty one does nothing (or reports that the facility is not available).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/downloads.h"

#include "core/result.h"

typedef struct _GtkWindow GtkWindow;

namespace brenvale::platform::gtk {

// What a close request does to the main window.
enum class CloseAction { hide, minimize };

struct Hooks {
  // Start-up, in the order the facilities are initialised (before the display is opened).
  std::function<void()> prepare_autostart;
  std::function<void()> load_window_state;
  std::function<void()> prepare_notifications;

  // Set-up step. `main_window_created` runs right after the window is built, before it is
  // shown or left hidden: the place to restore its saved geometry.
  std::function<void(GtkWindow*)> main_window_created;
  std::function<Result<void>()> create_tray;
  std::function<Result<void>(std::string_view identifier)> register_notification_sender;

  // Window events. `close_requested` runs on the close button and Ctrl+W, before the window
  // hides (or is minimised when no tray host could bring it back: `tray_host_present`).
  // `exiting` runs on the exit path (Ctrl+Q, the tray's Quit, SIGTERM) before the loop ends.
  std::function<bool()> tray_host_present;
  std::function<void(GtkWindow*, CloseAction)> close_requested;
  std::function<void(GtkWindow*)> exiting;

  // Facilities behind the bridge commands.
  std::function<Result<bool>()> autostart_enabled;
  std::function<Result<void>(bool enabled)> set_autostart;
  std::function<Result<void>(std::string title, std::string body,
                             std::optional<std::string> route)> spawn_notification;
  std::function<void(std::optional<std::uint32_t> count)> set_badge;
  std::function<void(const std::string& text)> set_tray_tooltip;

  // A web notification of a page that holds the notification permission. `clicked` (callable
  // from any thread) tells the page its notification was clicked. Returns false when it
  // cannot be shown; the engine's own presentation is then used.
  std::function<bool(const std::string& title, const std::string& body,
                     std::function<void()> clicked)> show_web_notification;

  // Downloads of the main window: the running ones whenever they change (empty when none
  // runs), and each one's end with its saved file (nullopt when it failed).
  std::function<void(const std::vector<core::RunningDownload>&)> download_progress;
  std::function<void(const std::string& name, std::optional<std::filesystem::path> file)>
      download_ended;
};

}  // namespace brenvale::platform::gtk
