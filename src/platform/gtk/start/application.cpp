#include "platform/gtk/start/application.h"

#include <glib-unix.h>

#include <csignal>
#include <iostream>
#include <utility>

#include "core/window/close_notice.h"
#include "core/start/log.h"
#include "core/window/events.h"
#include "core/page/zoom_file.h"
#include "platform/gtk/downloads/download_notice.h"
#include "platform/gtk/engine/gl_renderer.h"
#include "platform/gtk/window/app_icon.h"
#include "platform/gtk/window/icon_pixbuf.h"
#include "platform/gtk/start/marks.h"
#include "tray/tray_menu.h"

namespace brenvale::platform::gtk {
namespace {

gboolean run_ready(gpointer data) {
  mark_start("event-loop");
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void drop_ready(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

Application::Application(core::EngineSettings engine)
    : engine_(std::move(engine)), handle_(static_cast<core::Window&>(*this)) {
  mark_main_thread();
  facilities_.window = this;
}

Application::~Application() {
  handle_.release();  // a notification clicked from now on reaches nothing
  route_notifications_to(nullptr);
  app_notifications_.reset();
  if (hidden_start_timer_ != 0) g_source_remove(hidden_start_timer_);
  wake_watch_.reset();
  print_.reset();
  downloads_.reset();
  facilities_.tray = nullptr;
  tray_.reset();
  hidden_memory_.reset();
  color_scheme_.reset();
  zoom_.reset();
  window_.reset();
  webview_.reset();
  web_context_.reset();
  guard_.reset();
  // GLib hands each signal back to the system's default once its last source is gone.
  for (guint source : signal_sources_) g_source_remove(source);
}

core::GuardOutcome Application::start_single_instance_guard(
    std::string_view identifier, const std::string& handover_message,
    std::function<void(const core::HandOver&)> on_second_launch) {
  auto path = posix::single_instance_socket_path(identifier);
  if (!path) {
    std::cerr << "brenvale-desktop: running without the single-instance guard: "
              << path.error().message << '\n';
    return core::GuardOutcome::kUnavailable;
  }
  auto started = posix::SingleInstanceGuard::start(path.value(), handover_message,
                                                   std::move(on_second_launch));
  guard_ = std::move(started.guard);
  if (started.outcome == core::GuardOutcome::kUnavailable) {
    std::cerr << "brenvale-desktop: running without the single-instance guard: "
              << started.detail << '\n';
  } else if (started.outcome == core::GuardOutcome::kHandOverFailed) {
    std::cerr << "brenvale-desktop: " << started.detail << '\n';
  }
  return started.outcome;
}

void Application::prepare_autostart(const config::Configuration& config) {
  autostart_.emplace(posix::Autostart::for_this_program_or_why_not(config.product_name));
  facilities_.launch_at_login = &*autostart_;
}

void Application::load_window_state(const config::Configuration& config) {
  window_state_ = std::make_unique<WindowStateFacility>(config.identifier);
  window_state_->load();
}

void Application::prepare_notifications(const config::Configuration& config) {
  desktop_shell_ = std::make_unique<DesktopShell>();
  launcher_ = std::make_unique<LauncherEntry>(config.identifier);
  notifier_ = std::make_unique<Notifier>(handle_);
  engine_notifications_ = std::make_unique<EngineNotifications>(handle_);
  facilities_.badge = launcher_.get();
  facilities_.notifications = notifier_.get();
}

Result<void> Application::build(const config::Materialised& materialised) {
  materialised_ = &materialised;
  bridge_ = std::make_unique<BridgeAnswers>(materialised, facilities_, [this](WebKitWebView* view) {
    return webview_ && view == webview_->view() ? std::string(core::kMainWindowLabel)
                                                : std::string();
  });
  // The window's WM_CLASS, which the desktop entry's StartupWMClass names.
  g_set_prgname(materialised.config.identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display"};
  gdk_set_program_class(materialised.config.identifier.c_str());
  choose_drawing();
  g_set_application_name(materialised.config.product_name.c_str());
  // The engine's network process starts now and resolves the panel's host while the window
  // and the start screen come up.
  web_context_ = prepare_web_context(materialised, engine_);
  return {};
}

// How pages are drawn, before the engine starts: the display's GL renderer is asked only
// when BRENVALE_ENGINE does not decide.
void Application::choose_drawing() {
  const gint64 asked = g_get_monotonic_time();
  const auto renderer = engine_.compositing
                            ? std::nullopt
                            : display_gl_renderer(gdk_display_get_default());
  const gint64 took_us = g_get_monotonic_time() - asked;
  const core::DrawingChoice choice = core::choose_drawing(engine_.compositing, renderer);
  drawing_ = choice.drawing;
  log::expected("drawing: pages are drawn " + choice.reason + " (decided in " +
                std::to_string(took_us / 1000) + "." + std::to_string(took_us / 100 % 10) + " ms)");
}

// A session that logs out, or a service manager, ends the shell with SIGTERM; it leaves
// through the same exit path as Quit, so the window's state is saved.
gboolean Application::on_terminate_signal(gpointer self) {
  static_cast<Application*>(self)->exit(core::kExitOk);
  return G_SOURCE_CONTINUE;
}

int Application::run(std::function<void()> ready) {
  loop_.reset(g_main_loop_new(nullptr, FALSE));
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    signal_sources_.push_back(g_unix_signal_add(signal, on_terminate_signal, this));
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, run_ready, new std::function<void()>(std::move(ready)),
                  drop_ready);
  g_main_loop_run(loop_.get());
  return status_;
}

void Application::quit(int status) {
  status_ = status;
  if (loop_) g_main_loop_quit(loop_.get());
}

Result<void> Application::create_main_window(const config::WindowEntry& entry) {
  webview_ = std::make_unique<WebView>(
      WebView::Setup{*materialised_, entry, *bridge_, notifier_.get(), engine_, drawing_,
                     web_context_.get()});
  MainWindow::Callbacks callbacks{[this] { close_requested(); }, [this] { exit(core::kExitOk); },
                                  [this] { print_page(); }};
  auto window = MainWindow::create(entry, materialised_->default_window_icon, webview_->widget(),
                                   std::move(callbacks));
  if (!window) {
    webview_.reset();
    return window.error();
  }
  window_ = std::move(window).value();
  print_ = std::make_unique<PagePrint>(webview_->view(), window_->window());
  watch_start_marks(window_->window(), webview_->view());
  hidden_memory_ = std::make_unique<HiddenMemory>(window_->window(), webview_->context());
  color_scheme_ = std::make_unique<ColorScheme>(window_->window(), webview_->view());
  // The same sizes as the tray's, so the window manager and the task bar pick a sharp one.
  GList* icons = nullptr;
  for (const config::Icon& icon : app_icon_sizes(materialised_->default_window_icon)) {
    if (auto pixbuf = pixbuf_of(icon)) icons = g_list_append(icons, g_object_ref(pixbuf.value().get()));
  }
  if (icons) {
    gtk_window_set_icon_list(window_->window(), icons);
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
  }
  downloads_ = std::make_unique<Downloads>(
      webview_->context(), webview_->view(), [this] { return webview_->places(); },
      [this] { return webview_->askers(); },
      DownloadReports{[this](const std::vector<core::RunningDownload>& running) {
                        show_download_progress(running);
                      },
                      notify_download_running, notify_download_end});
  if (window_state_) {
    if (auto restored = window_state_->window_created(window_->window()); !restored) {
      log::unexpected("window state: not restored: " + restored.error().message);
    }
    webview_->on_page_fullscreen([this](bool on) { window_state_->page_fullscreen(on); });
  }
  auto zoom_file = core::zoom_file_from_environment(materialised_->config.identifier);
  if (!zoom_file) log::unexpected("zoom: the level is not kept: " + zoom_file.error().message);
  zoom_ = std::make_unique<PageZoom>(window_->window(), webview_->view(),
                                     zoom_file ? zoom_file.value() : std::filesystem::path());
  // A laptop opened in the morning shows a live panel or the offline screen, not the page
  // it slept with: the connection watch probes at once rather than at its next beat.
  wake_watch_ = std::make_unique<WakeWatch>([this](const std::string& what) {
    log::expected("connection: checked at once: " + what);
    if (webview_) webview_->check_connection_now();
  });
  webview_->load_start_screen();
  return {};
}

Result<void> Application::create_tray() {
  TrayOptions options;
  if (materialised_) {
    options.icon = materialised_->default_window_icon;
    options.pixmaps = app_icon_sizes(options.icon);
    options.product_name = materialised_->config.product_name;
    options.icon_name = installed_icon_name(materialised_->config.identifier);
  }
  options.autostart_checked = tray::initial_autostart_mark(facilities_);
  // The tray belongs to this application and reports its menu on the main thread.
  options.on_menu = [this](std::string_view id, const std::string& activation_token) {
    tray::handle_menu_event(id, facilities_, activation_token);
  };
  auto tray = TrayIcon::create(std::move(options));
  if (!tray) return tray.error();
  tray_ = std::move(tray).value();
  tray_->set_downloads(running_downloads_);
  facilities_.tray = tray_.get();
  return {};
}

// Notifications come from the identifier (their desktop-entry hint) under the product's name,
// with the program's icon: by name once it is installed, else the built-in picture. The
// program registers on the session bus under its identifier, for the desktops that send
// notifications of registered applications themselves (GNOME Shell) and answer a click with
// the focus for it.
Result<void> Application::register_notification_sender(std::string_view identifier) {
  NotificationSender sender;
  sender.desktop_entry = std::string(identifier);
  sender.icon_name = installed_icon_name(sender.desktop_entry);
  if (materialised_) {
    sender.app_name = materialised_->config.product_name;
    sender.image = materialised_->default_window_icon;
  }
  set_notification_sender(std::move(sender));
  app_notifications_ = AppNotifications::start(
      {std::string(identifier),
       [this](std::string activation_token) { present_main_window(std::move(activation_token)); }});
  route_notifications_to(app_notifications_.get());
  return {};
}

// With no tray host to bring it back from, the window waits minimised in the task list. The
// tray knows whether it has a host once the bus (or the X display) has answered; a host that
// has not answered in a while counts as none.
void Application::keep_main_window_hidden() {
  if (!tray_) return;
  tray_->when_host_known([this](bool tray_host_present) { settle_hidden_start(tray_host_present); });
  constexpr guint kHostAnswerSeconds = 10;
  hidden_start_timer_ = g_timeout_add_seconds(
      kHostAnswerSeconds,
      [](gpointer self) {
        auto* app = static_cast<Application*>(self);
        app->hidden_start_timer_ = 0;
        app->settle_hidden_start(app->tray_ && app->tray_->has_host());
        return G_SOURCE_REMOVE;
      },
      this);
}

void Application::settle_hidden_start(bool tray_host_present) {
  if (hidden_start_timer_ != 0) g_source_remove(hidden_start_timer_);
  hidden_start_timer_ = 0;
  if (shown_ || !window_) return;
  if (core::plan_hidden_start(tray_host_present) == core::HiddenStart::minimize) {
    shown_ = true;
    window_->minimize();
  }
}

// Each of these may be called from any thread: the work runs on the main thread (at once when
// called there), while the application is still there.
void Application::show_main_window() { present_main_window({}); }

void Application::present_main_window(std::string activation_token) {
  run_on_main([self = handle_, token = std::move(activation_token)] {
    auto* app = static_cast<Application*>(self.get());
    if (!app) return;
    if (app->webview_) app->webview_->bring_back_if_lost();
    if (!app->window_) return;
    app->shown_ = true;
    app->window_->show(token);
  });
}

void Application::request_attention(bool critical) {
  run_on_main([self = handle_, critical] {
    auto* app = static_cast<Application*>(self.get());
    if (!app) return;
    const bool notifies = app->desktop_shell_ && app->desktop_shell_->notifies_attention();
    if (app->window_ && core::make_attention_request(critical, notifies)) {
      app->window_->request_attention(critical);
    }
  });
}

void Application::print_page() {
  run_on_main([self = handle_] {
    auto* app = static_cast<Application*>(self.get());
    if (app && app->print_) app->print_->open_dialog();
  });
}

void Application::eval_script(std::string script) {
  run_on_main([self = handle_, script = std::move(script)] {
    auto* app = static_cast<Application*>(self.get());
    if (app && app->webview_) app->webview_->eval(script);
  });
}

void Application::emit_event(std::string event, std::string payload_json) {
  run_on_main([self = handle_, event = std::move(event), payload = std::move(payload_json)] {
    auto* app = static_cast<Application*>(self.get());
    if (app && app->webview_) app->webview_->emit(event, payload);
  });
}

void Application::exit(int status) {
  run_on_main([self = handle_, status] {
    auto* app = static_cast<Application*>(self.get());
    if (!app || app->exiting_) return;
    app->exiting_ = true;
    // A dock keeps the last count and progress it was told, for the next instance too.
    if (app->launcher_) app->launcher_->clear();
    if (app->zoom_) app->zoom_->save_now();
    if (app->window_state_) {
      if (auto saved = app->window_state_->exiting(); !saved) {
        log::unexpected("window state: not saved at exit: " + saved.error().message);
      }
    }
    app->guard_.reset();  // removes the socket
    app->quit(status);
  });
}

// The dock's progress bar and the tray tooltip's second line while downloads run.
void Application::show_download_progress(const std::vector<core::RunningDownload>& running) {
  running_downloads_ = running;
  if (launcher_) {
    launcher_->set_progress(running.empty() ? std::nullopt
                                            : std::optional(core::download_progress(running).value_or(0.0)));
  }
  if (tray_) tray_->set_downloads(running);
}

void Application::close_requested() {
  const core::ClosePlan plan = core::plan_close_request(
      core::kMainWindowLabel, core::close_notice_flag(), tray_ && tray_->has_host());
  if (window_state_) window_state_->close_requested();
  if (plan.post_close_notice && notifier_) {
    auto posted = notifier_->notify(core::close_notice_title(materialised_->config.product_name),
                                    std::string(core::kCloseNoticeBody), std::nullopt);
    if (!posted) log::unexpected("close notice not posted: " + posted.error().message);
  }
  if (!window_) return;
  if (plan.minimize) {
    window_->minimize();
  } else if (plan.hide) {
    window_->hide();
  }
}

}  // namespace brenvale::platform::gtk
