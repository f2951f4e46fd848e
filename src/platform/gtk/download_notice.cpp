#include "platform/gtk/download_notice.h"

#include <glib.h>

#include "core/downloads.h"
#include "platform/gtk/file_manager.h"
#include "core/log.h"
#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/hand_out.h"
#include "platform/gtk/main_thread.h"
#include "platform/gtk/notifications.h"

namespace brenvale::platform::gtk {
namespace {

constexpr const char* kShowKey = "show-in-folder";

void open_file(const std::filesystem::path& file) {
  GCharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
  if (uri) launch_default_for(uri.get());
}

}  // namespace

void notify_download_end(const std::string& name, std::optional<std::filesystem::path> file) {
  NotificationHandlers handlers;
  std::string title(core::kDownloadFailedTitle);
  if (file) {
    title = std::string(core::kDownloadDoneTitle);
    // "Open" is the notification's own action (a click on it, labelled "Open"); "Show in
    // folder" is a button of its own.
    handlers.actions = {{kShowKey, std::string(core::kShowInFolderActionLabel)}};
    // The buttons answer on the notification's worker; the work is done on the main thread.
    const std::filesystem::path saved = *file;
    handlers.on_click = [saved](std::optional<std::string>, std::string) {
      run_on_main([saved] { open_file(saved); });
    };
    handlers.on_action = [saved](const std::string& key) {
      run_on_main([saved, key] {
        if (key == kShowKey) show_in_folder(saved);
      });
    };
  }
  auto shown = spawn_notification(title, name, std::nullopt, std::move(handlers));
  if (!shown) {
    log::unexpected("no notification for the download of " + name + ": " + shown.error().message);
  }
}

}  // namespace brenvale::platform::gtk
