// The running application over GTK: start-up's platform steps, the main loop, the main
// window with its webview, and the application handle the rest of the shell uses.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "core/startup.h"
#include "platform/app.h"
#include "platform/gtk/desktop_bridge.h"
#include "platform/gtk/downloads.h"
#include "platform/gtk/hooks.h"
#include "platform/gtk/ipc_scheme.h"
#include "platform/gtk/main_window.h"
#include "platform/posix/single_instance.h"
#include "platform/gtk/webview.h"

namespace brenvale::platform::gtk {

inline constexpr const char* kProgramName = "com.brenvale.desktop";

class Application final : public core::StartupPlatform, public App {
 public:
  Application();
  ~Application() override;

  // Where the other facilities plug in; set before run_startup.
  Hooks hooks;
  // How the main window's web engine is set up; set before run_startup.
  core::EngineSettings engine;

  // The main window, once the set-up step has built it (main thread only).
  GtkWindow* main_window() const { return window_ ? window_->window() : nullptr; }
  WebView* webview() const { return webview_.get(); }
  // The configuration, once start-up has built the application.
  const config::Materialised* materialised() const { return materialised_; }

  // core::StartupPlatform
  core::GuardOutcome start_single_instance_guard(
      std::string_view identifier, const std::string& handover_message,
      std::function<void(const core::HandOver&)> on_second_launch) override;
  void prepare_autostart() override;
  void load_window_state() override;
  void prepare_notifications() override;
  Result<void> build(const config::Materialised& materialised) override;
  int run(std::function<void()> ready) override;
  void quit(int status) override;
  Result<void> create_main_window(const config::WindowEntry& entry) override;
  Result<void> create_tray() override;
  Result<void> register_notification_sender(std::string_view identifier) override;

  // App (and core::StartupPlatform::show_main_window)
  void show_main_window() override;
  void request_attention(bool critical) override;
  void eval_script(std::string script) override;
  void emit_event(std::string event, std::string payload_json) override;
  void exit(int status) override;

 private:
  void close_requested();
  static gboolean on_terminate_signal(gpointer self);

  const config::Materialised* materialised_ = nullptr;
  std::unique_ptr<posix::SingleInstanceGuard> guard_;
  std::unique_ptr<DesktopBridge> desktop_;
  std::unique_ptr<IpcScheme> ipc_;
  std::unique_ptr<WebView> webview_;
  std::unique_ptr<Downloads> downloads_;
  std::unique_ptr<MainWindow> window_;
  GMainLoop* loop_ = nullptr;
  int status_ = core::kExitOk;
  bool exiting_ = false;
};

}  // namespace brenvale::platform::gtk
