/*
 * Fills the application's hooks with lambdas, most of which share one Facilities object, so that
 * what one hook builds the others can use. The early hooks set up autostart, window state and the
 * launcher entry; create_tray then builds the menu actions and the tray on top of autostart. A
 * hook whose facility is absent does nothing, or answers with false or an error, so one part that
 * failed to start does not stop the rest.
 */
#include "platform/gtk/wiring.h"

#include <memory>
#include <optional>
#include <string>

#include "bridge/records.h"
#include "core/close_notice.h"
#include "core/downloads.h"
#include "core/window_events.h"
#include "platform/gtk/download_notice.h"
#include "platform/posix/autostart.h"
#include "platform/gtk/launcher_entry.h"
#include "platform/gtk/notifications.h"
#include "platform/gtk/tray_actions.h"
#include "platform/gtk/tray_icon.h"
#include "platform/gtk/window_state_facility.h"
#include "tray/tray_menu.h"

namespace brenvale::platform::gtk {
namespace {

constexpr const char* kOpenRouteEvent = "desktop://open-route";

// The facilities of this process, alive as long as the application's hooks.
struct Facilities {
  std::optional<posix::Autostart> autostart;
  std::unique_ptr<WindowStateFacility> window_state;
  std::unique_ptr<LauncherEntry> launcher;
  std::unique_ptr<AppMenuActions> menu_actions;
  std::unique_ptr<TrayIcon> tray;
  std::string tooltip = std::string(tray::kInitialTooltip);  // what the unread count says
  // Kept beside the tooltip text so that either can change alone and show_tooltip() still has both
  // parts to combine.
  std::vector<core::RunningDownload> downloads;

  void show_tooltip() {
    if (tray) tray->set_tooltip(core::tooltip_with_downloads(tooltip, downloads));
  }
};

// A click brings the window forward and tells the page which route to open.
NotificationHandlers open_route_on_click(App& app) {
  NotificationHandlers handlers;
  handlers.on_click = [&app](std::optional<std::string> route) {
    app.show_main_window();
    // Sent for a click without a route too; the payload then carries an empty optional.
    app.emit_event(kOpenRouteEvent, bridge::to_json(bridge::OpenRoutePayload{std::move(route)}));
  };
  return handlers;
}

Error no_autostart() { return Error{"launch at login is not available"}; }

}  // namespace

void wire_facilities(Application& app) {
  auto f = std::make_shared<Facilities>();
  Hooks& h = app.hooks;

  h.prepare_autostart = [f] {
    // On failure the optional stays empty, and the autostart hooks answer with no_autostart()
    // until create_tray fills it.
    if (auto found = posix::Autostart::for_this_program()) f->autostart.emplace(std::move(found).value());
  };
  h.load_window_state = [f] {
    f->window_state = std::make_unique<WindowStateFacility>(kProgramName);
    f->window_state->load();
  };
  h.prepare_notifications = [f] { f->launcher = std::make_unique<LauncherEntry>(); };

  h.main_window_created = [f](GtkWindow* window) {
    // The result is dropped, so a failed restore does not reach the code that built the window.
    if (f->window_state) (void)f->window_state->window_created(window);
  };
  h.create_tray = [f, &app]() -> Result<void> {
    // AppMenuActions is given *f->autostart, and dereferencing an empty optional is undefined, so
    // an object made from an empty path and string fills it.
    if (!f->autostart) f->autostart.emplace(std::filesystem::path(), std::string());
    f->menu_actions = std::make_unique<AppMenuActions>(app, *f->autostart);
    TrayOptions options;
    if (app.materialised()) options.icon = app.materialised()->default_window_icon;
    options.tooltip = std::string(tray::kInitialTooltip);
    // The mark is asked of the menu actions, which therefore have to exist before the tray's
    // options are complete.
    options.autostart_checked = tray::initial_autostart_mark(*f->menu_actions);
    // The callback borrows this pointer. Facilities declares menu_actions before tray, so on
    // destruction the tray goes first and the actions outlast it.
    AppMenuActions* actions = f->menu_actions.get();
    options.on_menu = [actions](std::string_view id) { tray::handle_menu_event(id, *actions); };
    auto tray = TrayIcon::create(std::move(options));
    // Returning here on a first call leaves f->tray null, which show_tooltip() and
    // tray_host_present both check for.
    if (!tray) return tray.error();
    f->tray = std::move(tray).value();
    f->menu_actions->set_tray(f->tray.get());
    return {};
  };
  // Notifications carry the desktop-entry hint; there is no sender to register here.
  h.register_notification_sender = [](std::string_view) -> Result<void> { return {}; };

  h.tray_host_present = [f] { return f->tray && f->tray->has_host(); };
  h.close_requested = [f, &app](GtkWindow*, CloseAction action) {
    // Done before the early return below, so the stored state is refreshed for a minimise as well
    // as for a hide.
    if (f->window_state) f->window_state->close_requested();
    // The notice says where the hidden window went; a minimised one stays in the task bar.
    if (action != CloseAction::hide) return;
    // The plan alone decides whether a notice is posted. The result of posting is discarded, so a
    // notification that fails does not disturb the close.
    const core::ClosePlan plan = core::plan_close_request("main", core::close_notice_flag());
    if (plan.post_close_notice) {
      (void)spawn_notification(std::string(core::kCloseNoticeTitle),
                               std::string(core::kCloseNoticeBody), std::nullopt,
                               open_route_on_click(app));
    }
  };
  h.exiting = [f](GtkWindow*) {
    // A failed write is dropped here; the hook has no way to return it.
    if (f->window_state) (void)f->window_state->exiting();
  };

  h.autostart_enabled = [f]() -> Result<bool> {
    // An absent autostart is an error rather than false, which would read as launch at login being
    // switched off.
    if (!f->autostart) return no_autostart();
    return f->autostart->is_enabled();
  };
  h.set_autostart = [f](bool enabled) -> Result<void> {
    if (!f->autostart) return no_autostart();
    return enabled ? f->autostart->enable() : f->autostart->disable();
  };
  h.spawn_notification = [&app](std::string title, std::string body,
                                std::optional<std::string> route) {
    return spawn_notification(std::move(title), std::move(body), std::move(route),
                              open_route_on_click(app));
  };
  h.set_badge = [f](std::optional<std::uint32_t> count) {
    // A missing count is passed on as 0.
    if (f->launcher) f->launcher->set_count(count.value_or(0));
  };
  h.set_tray_tooltip = [f](const std::string& text) {
    f->tooltip = text;
    f->show_tooltip();
  };
  h.download_progress = [f](const std::vector<core::RunningDownload>& running) {
    f->downloads = running;
    f->show_tooltip();
    if (f->launcher) {
      // With no downloads there is no progress value at all; with downloads running but no overall
      // figure from download_progress(), the launcher gets 0.0.
      f->launcher->set_progress(running.empty() ? std::nullopt
                                                : std::optional(core::download_progress(running).value_or(0.0)));
    }
  };
  h.download_ended = [](const std::string& name, std::optional<std::filesystem::path> file) {
    notify_download_end(name, std::move(file));
  };
  h.show_web_notification = [](const std::string& title, const std::string& body,
                               std::function<void()> clicked) {
    NotificationHandlers handlers;
    // The route is ignored: the caller's callback alone decides what a click does, and neither the
    // window nor the open-route event is touched here.
    handlers.on_click = [clicked](std::optional<std::string>) { clicked(); };
    return spawn_notification(title, body, std::nullopt, std::move(handlers)).ok();
  };
}

}  // namespace brenvale::platform::gtk
