// The running application over GTK: it owns the desktop facilities (launch at login, window
// state, notifications and badge, the main window with its webview, the tray), carries out
// each step of start-up as the core calls it, and runs the main loop.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/start/facilities.h"
#include "core/start/startup.h"
#include "platform/gtk/notifications/app_notifications.h"
#include "platform/gtk/bridge/answers.h"
#include "platform/gtk/window/color_scheme.h"
#include "platform/gtk/start/desktop_shell.h"
#include "platform/gtk/downloads/downloads.h"
#include "platform/gtk/notifications/engine_notifications.h"
#include "platform/gtk/start/glib_ptr.h"
#include "platform/gtk/start/hidden_memory.h"
#include "platform/gtk/notifications/launcher_entry.h"
#include "platform/gtk/start/main_thread.h"
#include "platform/gtk/window/main_window.h"
#include "platform/gtk/notifications/notifications.h"
#include "platform/gtk/page/print.h"
#include "platform/gtk/page/zoom.h"
#include "platform/gtk/tray/icon.h"
#include "platform/gtk/page/wake_watch.h"
#include "platform/gtk/page/webview.h"
#include "platform/gtk/window/state_facility.h"
#include "platform/posix/start/autostart.h"
#include "platform/posix/start/single_instance.h"

namespace brenvale::platform::gtk {

// Start-up steps run directly on the caller's thread, while the core::Window calls post their work
// through handle_ to the main thread. The destructor resets most parts by hand, since their order
// of declaration is not the order in which they depend on each other.
class Application final : public core::StartupPlatform, public core::Window {
 public:
  explicit Application(core::EngineSettings engine);
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // core::StartupPlatform, in the order start-up calls it.
  core::GuardOutcome start_single_instance_guard(
      std::string_view identifier, const std::string& handover_message,
      std::function<void(const core::HandOver&)> on_second_launch) override;
  void prepare_autostart(const config::Configuration& config) override;
  void load_window_state(const config::Configuration& config) override;
  void prepare_notifications(const config::Configuration& config) override;
  // Keeps a pointer to its argument, which must outlive its use here. It has to succeed before
  // create_main_window, which dereferences that pointer.
  Result<void> build(const config::Materialised& materialised) override;
  // Queues ready as a source that runs once inside the loop, then blocks until quit and returns
  // the status quit stored.
  int run(std::function<void()> ready) override;
  void quit(int status) override;
  Result<void> create_main_window(const config::WindowEntry& entry) override;
  Result<void> create_tray() override;
  Result<void> register_notification_sender(std::string_view identifier) override;
  // Does nothing without a tray, so create_tray comes first.
  void keep_main_window_hidden() override;

  // core::Window (and core::StartupPlatform::show_main_window). Any thread.
  void show_main_window() override;
  void present_main_window(std::string activation_token) override;
  void request_attention(bool critical) override;
  void print_page() override;
  void eval_script(std::string script) override;
  void emit_event(std::string event, std::string payload_json) override;
  // The first call wins. It saves zoom and window state, then drops the guard so the socket is
  // gone before the loop is told to stop.
  void exit(int status) override;

 private:
  // Hides or minimises the window as the close plan decides; it does not end the program.
  void close_requested();
  // Reached from the tray's answer or from the timer, whichever is first; it cancels the timer and
  // leaves a window already shown as it is.
  void settle_hidden_start(bool tray_host_present);
  void choose_drawing();
  void show_download_progress(const std::vector<core::RunningDownload>& running);
  // Static because GLib takes a plain function pointer; self carries the Application.
  static gboolean on_terminate_signal(gpointer self);

  core::EngineSettings engine_;
  core::Drawing drawing_ = core::Drawing::software;
  // Not owned, and null until build.
  const config::Materialised* materialised_ = nullptr;
  // Holds raw pointers to this object and to members below, so the destructor clears the tray
  // entry before the tray goes.
  core::Facilities facilities_;
  // Copied into each posted closure. The destructor releases it first, and closures that then find
  // null do nothing.
  MainThreadHandle<core::Window> handle_;

  std::unique_ptr<posix::SingleInstanceGuard> guard_;
  std::optional<posix::Autostart> autostart_;
  std::unique_ptr<WindowStateFacility> window_state_;
  std::unique_ptr<LauncherEntry> launcher_;
  std::unique_ptr<Notifier> notifier_;
  std::unique_ptr<AppNotifications> app_notifications_;
  std::unique_ptr<DesktopShell> desktop_shell_;
  std::unique_ptr<EngineNotifications> engine_notifications_;
  std::unique_ptr<BridgeAnswers> bridge_;
  GObjectPtr<WebKitWebContext> web_context_;
  // Built on the window and the web context, yet declared before webview_ and window_; the
  // destructor resets it ahead of them.
  std::unique_ptr<HiddenMemory> hidden_memory_;
  std::unique_ptr<ColorScheme> color_scheme_;  // the window's first frames in the start screen's colour
  std::unique_ptr<WebView> webview_;
  std::unique_ptr<Downloads> downloads_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<PageZoom> zoom_;
  std::unique_ptr<WakeWatch> wake_watch_;
  std::unique_ptr<PagePrint> print_;
  std::unique_ptr<TrayIcon> tray_;
  // Kept so that a tray created after a download began can be given the current list.
  std::vector<core::RunningDownload> running_downloads_;
  GMainLoopPtr loop_;
  std::vector<guint> signal_sources_;  // SIGTERM, SIGINT, SIGHUP
  int status_ = core::kExitOk;
  // Makes repeated exits harmless, such as a second SIGTERM while the first is being handled.
  bool exiting_ = false;
  bool shown_ = false;  // the window has been shown (or minimised) at least once
  // Zero means no timer is pending. The timer callback zeroes it before settling, so a source that
  // is about to remove itself is not removed twice.
  guint hidden_start_timer_ = 0;
};

}  // namespace brenvale::platform::gtk
