// Start-up: the fixed order from the process entry to a running event loop, the set-up step,
// and the messages and exit statuses of the failures on the way.
#pragma once

#include <cstddef>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "config/config.h"
#include "core/start/handover.h"

namespace brenvale::core {

inline constexpr std::string_view kMinimizedFlag = "--minimized";
inline constexpr std::string_view kConfigFileName = "brenvale.conf.json";
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;

inline constexpr int kExitOk = 0;
inline constexpr int kExitConfigFailed = 101;
inline constexpr int kExitStartupFailed = 1;

// Whether any argument, the program path included, is exactly "--minimized".
bool has_minimized_flag(std::span<const std::string> args);

std::vector<std::string> process_arguments(int argc, char** argv);

// Runs `work` on a new thread with the given stack size and waits for it.
// The error is the system's text when the thread cannot be created.
Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

enum class GuardOutcome {
  kHandedOver,  // another instance runs and has the message: this process ends with 0
  kListening,   // this process is the running instance
  kUnavailable, // the guard failed for another reason: go on without it
  kHandOverFailed,  // another instance runs but did not take the message: this one fails
};

// What start-up needs from the platform, in the order it calls it.
class StartupPlatform {
 public:
  virtual ~StartupPlatform() = default;

  // Building: the single-instance guard, then the facilities in their fixed order, each named
  // by the configuration's identity (identifier and product name).
  virtual GuardOutcome start_single_instance_guard(
      std::string_view identifier, const std::string& handover_message,
      std::function<void(const HandOver&)> on_second_launch) = 0;
  virtual void prepare_autostart(const config::Configuration& config) = 0;
  virtual void load_window_state(const config::Configuration& config) = 0;
  virtual void prepare_notifications(const config::Configuration& config) = 0;
  // The rest of the build (the display, the engine); the error describes what failed.
  virtual Result<void> build(const config::Materialised& materialised) = 0;

  // Runs the event loop, calls `ready` once when it runs; returns the exit status.
  virtual int run(std::function<void()> ready) = 0;
  // Ends the loop: run() returns `status`.
  virtual void quit(int status) = 0;

  // The set-up step, once the loop runs.
  virtual Result<void> create_main_window(const config::WindowEntry& entry) = 0;
  virtual Result<void> create_tray() = 0;
  virtual Result<void> register_notification_sender(std::string_view identifier) = 0;
  virtual void show_main_window() = 0;
  // show_main_window with the focus lent by another program (a second launch's activation
  // token); an empty token is a plain show_main_window.
  virtual void present_main_window(std::string activation_token) {
    (void)activation_token;
    show_main_window();
  }
  // The last act of the set-up step when the window stays hidden (--minimized).
  virtual void keep_main_window_hidden() {}
};

using Materialiser = std::function<std::unique_ptr<const config::Materialised>()>;

struct StartupInput {
  std::vector<std::string> args;      // every process argument, the program path first
  std::string working_directory;      // empty when unreadable
  std::string activation_token;       // what this launch was given to take the focus with
};

// The token a launcher gave this process to take the focus with: XDG_ACTIVATION_TOKEN
// (Wayland) when set, else DESKTOP_STARTUP_ID (X11). Pass the environment values, or null.
std::string launch_activation_token(const char* xdg_activation_token,
                                    const char* desktop_startup_id);

// The X server time of the user action that an X11 startup id carries ("..._TIME<time>"),
// which the window manager weighs a focus request by; nullopt when it carries none.
std::optional<std::uint32_t> startup_id_time(std::string_view startup_id);

// A user action known only by its X server time (a click in a tray menu that another program
// draws) as a token of the same form, with no launch sequence of its own: "_TIME<time>".
// Time 0 is a user action just now whose time was not told ("_TIME0"): Plasma sends its tray
// menu's clicks so, and GNOME Shell 43 the clicks on its application notifications.
std::string user_time_token(std::uint32_t time);
// Whether `token` is one of those, which carries nothing but the time: no launch to end, and
// nothing a Wayland compositor knows.
bool is_user_time_token(std::string_view token);

// Runs start-up and the event loop; returns the process's exit status. Messages of failures go
// to `err`. The configuration outlives run() through `keep` (the platform refers to it).
int run_startup(const StartupInput& input, StartupPlatform& platform,
                const Materialiser& materialise, std::ostream& err,
                std::unique_ptr<const config::Materialised>& keep);

}  // namespace brenvale::core
