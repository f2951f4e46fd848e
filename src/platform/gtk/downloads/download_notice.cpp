/*
 * Turns the running and the end of a download into desktop notifications and brings the user's
 * answer back to the main thread. Both public functions fill a NotificationHandlers and hand it to
 * spawn, which only logs a notification that could not be shown. The handlers hold copies of what
 * they need, since a click may come long after the call has returned.
 */
#include "platform/gtk/downloads/download_notice.h"

#include <glib.h>

#include <memory>

#include "core/downloads/downloads.h"
#include "core/start/log.h"
#include "platform/gtk/downloads/file_manager.h"
#include "platform/gtk/start/glib_ptr.h"
#include "platform/gtk/page/leaving.h"
#include "platform/gtk/start/main_thread.h"
#include "platform/gtk/notifications/notifications.h"

namespace brenvale::platform::gtk {
namespace {

constexpr const char* kShowKey = "show-in-folder";
constexpr const char* kCancelKey = "cancel";

void open_file(const std::filesystem::path& file) {
  // A path that cannot become a URI, such as a relative one, opens nothing.
  GCharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
  if (uri) launch_default_for(uri.get());
}

void spawn(const std::string& title, const std::string& body, NotificationHandlers handlers) {
  auto shown = spawn_notification(title, body, std::nullopt, std::move(handlers));
  if (!shown) {
    log::unexpected("no notification for the download of " + body + ": " + shown.error().message);
  }
}

}  // namespace

void notify_download_end(const DownloadEnd& end) {
  NotificationHandlers handlers;
  if (!end.file) {
    // Without a failure text the body is the bare file name. The handlers are still empty here, so
    // this notice gets no buttons.
    spawn(std::string(core::kDownloadFailedTitle), end.failure.value_or(end.name), std::move(handlers));
    return;
  }
  // "Open" is the notification's own action (a click on it, labelled "Open"); "Show in
  // folder" is a button of its own.
  handlers.actions = {{kShowKey, std::string(core::kShowInFolderActionLabel)}};
  // The buttons answer on the notification's worker; the work is done on the main thread.
  const std::filesystem::path saved = *end.file;
  handlers.on_click = [saved](std::optional<std::string>, std::string) {
    run_on_main([saved] { open_file(saved); });
  };
  handlers.on_action = [saved](const std::string& key) {
    run_on_main([saved, key] {
      if (key == kShowKey) show_in_folder(saved);
    });
  };
  spawn(std::string(core::kDownloadDoneTitle), end.name, std::move(handlers));
}

std::function<void()> notify_download_running(const std::string& name, std::function<void()> cancel) {
  NotificationHandlers handlers;
  handlers.actions = {{kCancelKey, std::string(core::kCancelActionLabel)}};
  handlers.on_action = [cancel = std::move(cancel)](const std::string& key) {
    if (key == kCancelKey) run_on_main(cancel);
  };
  handlers.withdrawal = std::make_shared<NotificationWithdrawal>();
  // Copied before the handlers are moved away below, so that the returned function and the
  // notification share one withdrawal object.
  auto withdrawal = handlers.withdrawal;
  spawn(std::string(core::kDownloadRunningTitle), name, std::move(handlers));
  return [withdrawal] { withdrawal->withdraw(); };
}

}  // namespace brenvale::platform::gtk
