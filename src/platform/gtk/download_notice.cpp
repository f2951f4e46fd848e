#include "platform/gtk/download_notice.h"

#include <glib.h>

#include "core/downloads.h"
#include "platform/gtk/file_manager.h"
#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/hand_out.h"
#include "platform/gtk/notifications.h"

namespace brenvale::platform::gtk {
namespace {

constexpr const char* kLogDomain = "brenvale";
constexpr const char* kOpenKey = "open";
constexpr const char* kShowKey = "show-in-folder";

void open_file(const std::filesystem::path& file) {
  GCharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
  if (uri) launch_default_for(uri.get());
}

}  // namespace

void notify_download_end(App& app, const std::string& name, std::optional<std::filesystem::path> file) {
  NotificationHandlers handlers;
  std::string title(core::kDownloadFailedTitle);
  if (file) {
    title = std::string(core::kDownloadDoneTitle);
    handlers.actions = {{kOpenKey, std::string(core::kOpenActionLabel)},
                        {kShowKey, std::string(core::kShowInFolderActionLabel)}};
    // The buttons answer on the notification's worker; the work is done on the main thread.
    const std::filesystem::path saved = *file;
    handlers.on_click = [&app, saved](std::optional<std::string>) {
      app.post([saved] { open_file(saved); });
    };
    handlers.on_action = [&app, saved](const std::string& key) {
      app.post([saved, key] {
        if (key == kOpenKey) open_file(saved);
        if (key == kShowKey) show_in_folder(saved);
      });
    };
  }
  auto shown = spawn_notification(title, name, std::nullopt, std::move(handlers));
  if (!shown) {
    g_log(kLogDomain, G_LOG_LEVEL_WARNING, "no notification for the download of %s: %s",
          name.c_str(), shown.error().message.c_str());
  }
}

}  // namespace brenvale::platform::gtk
