/*
 * Owns the GTK main loop, the web view, the main window and the downloads, and connects them to
 * the hooks. `build` has to succeed before `create_main_window`, which uses the configuration and
 * IPC scheme it sets up. `run` creates the loop, calls `ready` from inside it and blocks until
 * `quit`. Calls of the application handle go through `run_on_main` and look for the window or web
 * view when they run there, not when they are made. The program ends through `exit`, which runs
 * the exit hook and drops the guard before stopping the loop.
 */
#include "platform/gtk/application.h"

#include <glib-unix.h>

#include <csignal>
#include <iostream>
#include <utility>

#include "platform/gtk/main_thread.h"

namespace brenvale::platform::gtk {
namespace {

gboolean run_ready(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Removing the source makes this run once; GLib then calls `drop_ready` to free the function.
  return G_SOURCE_REMOVE;
}

void drop_ready(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

Application::Application() {
  mark_main_thread();
  // The window's WM_CLASS, which the desktop entry's StartupWMClass names.
  g_set_prgname(kProgramName);
}

Application::~Application() {
  // Downloads go first because their callback reads `webview_`; the window goes before the web
  // view whose widget it was given.
  downloads_.reset();
  window_.reset();
  webview_.reset();
  if (loop_) g_main_loop_unref(loop_);
}

core::GuardOutcome Application::start_single_instance_guard(
    std::string_view identifier, const std::string& handover_message,
    std::function<void(const core::HandOver&)> on_second_launch) {
  auto started = posix::SingleInstanceGuard::start(posix::single_instance_socket_path(identifier),
                                                   handover_message, std::move(on_second_launch));
  // Kept as a member so that the guard lives until `exit` drops it. Failures are only reported
  // here; the caller decides from the returned outcome whether to go on.
  guard_ = std::move(started.guard);
  if (started.outcome == core::GuardOutcome::kUnavailable) {
    std::cerr << "brenvale-desktop: running without the single-instance guard: "
              << started.detail << '\n';
  } else if (started.outcome == core::GuardOutcome::kHandOverFailed) {
    std::cerr << "brenvale-desktop: " << started.detail << '\n';
  }
  return started.outcome;
}

void Application::prepare_autostart() {
  // Hooks are optional, and calling an empty `std::function` would throw, hence the test before
  // each call.
  if (hooks.prepare_autostart) hooks.prepare_autostart();
}

void Application::load_window_state() {
  if (hooks.load_window_state) hooks.load_window_state();
}

void Application::prepare_notifications() {
  if (hooks.prepare_notifications) hooks.prepare_notifications();
}

Result<void> Application::build(const config::Materialised& materialised) {
  // Only the address is kept, so the object has to outlive its use in `create_main_window`.
  materialised_ = &materialised;
  // Unlike `gtk_init`, this returns false when there is no display instead of ending the process.
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display"};
  gdk_set_program_class(kProgramName);
  g_set_application_name(materialised.config.product_name.c_str());
  desktop_ = std::make_unique<DesktopBridge>(hooks, *this);
  // Maps a web view to its window label. `webview_` does not exist yet, so it is looked at on each
  // call; a view other than the main one gets an empty label.
  ipc_ = std::make_unique<IpcScheme>(materialised, *desktop_, [this](WebKitWebView* view) {
    return webview_ && view == webview_->view() ? std::string("main") : std::string();
  });
  return {};
}

// A session that logs out, or a service manager, ends the shell with SIGTERM; it leaves
// through the same exit path as Quit, so the window's state is saved.
gboolean Application::on_terminate_signal(gpointer self) {
  static_cast<Application*>(self)->exit(core::kExitOk);
  // Keeps the handler installed for later signals; `exiting_` makes a repeated one do nothing.
  return G_SOURCE_CONTINUE;
}

int Application::run(std::function<void()> ready) {
  loop_ = g_main_loop_new(nullptr, FALSE);
  // GLib runs these callbacks from the main loop and not inside the signal handler, so they may
  // take locks and allocate.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_terminate_signal, this);
  // The source owns the heap copy of `ready`, and `drop_ready` frees it.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_ready, new std::function<void()>(std::move(ready)),
                  drop_ready);
  g_main_loop_run(loop_);
  return status_;
}

void Application::quit(int status) {
  status_ = status;
  if (loop_) g_main_loop_quit(loop_);
}

Result<void> Application::create_main_window(const config::WindowEntry& entry) {
  webview_ = std::make_unique<WebView>(WebView::Setup{
      *materialised_, entry, *ipc_, hooks, [this] { show_main_window(); }, engine});
  MainWindow::Callbacks callbacks{[this] { close_requested(); }, [this] { exit(core::kExitOk); }};
  auto window = MainWindow::create(entry, materialised_->default_window_icon, webview_->widget(),
                                   std::move(callbacks));
  if (!window) {
    // Dropped again so that later calls find neither window nor web view, rather than a view
    // without a window.
    webview_.reset();
    return window.error();
  }
  window_ = std::move(window).value();
  downloads_ = std::make_unique<Downloads>(
      webview_->context(), webview_->view(), [this] { return webview_->places(); },
      DownloadReports{hooks.download_progress, hooks.download_ended});
  // The hook gets the window before the start screen begins to load.
  if (hooks.main_window_created) hooks.main_window_created(window_->window());
  webview_->load_start_screen();
  return {};
}

Result<void> Application::create_tray() {
  // Without a hook there is nothing to do, which counts as success.
  if (!hooks.create_tray) return {};
  return hooks.create_tray();
}

Result<void> Application::register_notification_sender(std::string_view identifier) {
  if (!hooks.register_notification_sender) return {};
  return hooks.register_notification_sender(identifier);
}

void Application::show_main_window() {
  run_on_main([this] {
    if (webview_) webview_->bring_back_if_lost();
    if (window_) window_->show();
  });
}

void Application::request_attention(bool critical) {
  run_on_main([this, critical] {
    if (window_) window_->request_attention(critical);
  });
}

void Application::eval_script(std::string script) {
  // The closure takes over the string, since it may run after the caller has returned.
  run_on_main([this, script = std::move(script)] {
    if (webview_) webview_->eval(script);
  });
}

void Application::emit_event(std::string event, std::string payload_json) {
  run_on_main([this, event = std::move(event), payload = std::move(payload_json)] {
    if (webview_) webview_->emit(event, payload);
  });
}

void Application::exit(int status) {
  run_on_main([this, status] {
    // A second request, such as SIGTERM while quitting, neither runs the hook again nor changes
    // the status.
    if (exiting_) return;
    exiting_ = true;
    // The window still exists here, as it is destroyed only with the application, so the hook can
    // read its state.
    if (hooks.exiting) hooks.exiting(main_window());
    guard_.reset();  // removes the socket
    quit(status);
  });
}

void Application::close_requested() {
  // Without a tray to bring it back from, a hidden window would be out of reach: minimise it.
  const CloseAction action = !hooks.tray_host_present || hooks.tray_host_present()
                                 ? CloseAction::hide
                                 : CloseAction::minimize;
  // Runs before the window is hidden or minimised, so the hook sees it as the user left it.
  if (hooks.close_requested) hooks.close_requested(main_window(), action);
  if (!window_) return;
  if (action == CloseAction::hide) {
    window_->hide();
  } else {
    window_->minimize();
  }
}

}  // namespace brenvale::platform::gtk
