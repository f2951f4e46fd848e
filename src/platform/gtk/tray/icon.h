// The tray icon "brenvale-tray" with its menu: a StatusNotifierItem while a
// StatusNotifierWatcher runs on the session bus (registered again whenever the watcher comes
// back), a plain X11 tray icon while none does on X11, and nothing while none does on Wayland
// (the window then minimises on close). Lives on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/config.h"
#include "core/downloads/downloads.h"
#include "platform/gtk/tray/dbusmenu.h"
#include "core/start/facilities.h"

namespace brenvale::platform::gtk {

struct TrayOptions {
  config::Icon icon;              // the application's default window icon, shown unchanged
  std::string product_name;       // the icon's title, and the tooltip's first words
  bool autostart_checked = false;  // the "Open at Login" mark at start
  MenuHandler on_menu;            // the id of each chosen entry
  // Whenever has_host() changes. Optional.
  std::function<void(bool has_host)> on_host_changed;
  // The icon at the sizes panels draw, for the StatusNotifierItem; `icon` alone when empty.
  std::vector<config::Icon> pixmaps;
  // The icon's name in the icon theme when the program is installed, else empty.
  std::string icon_name;
};

class TrayIcon final : public core::Tray {
 public:
  // Fails with "bundle icon missing" when the icon has no pixels. Needs GTK initialised;
  // connects to the session bus in the background.
  static Result<std::unique_ptr<TrayIcon>> create(TrayOptions options);
  ~TrayIcon() override;
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  void set_unread_count(std::optional<std::uint64_t> count) override;
  void set_autostart_checked(bool checked) override;
  // The downloads running now, which the tooltip's second line tells of.
  void set_downloads(std::vector<core::RunningDownload> running);

  // Whether something shows the icon: a StatusNotifierWatcher that reports a registered
  // host, or a system tray that has taken in the X11 icon. Without one, a hidden window
  // cannot be brought back from the tray.
  bool has_host() const override;
  // Calls `known` once with has_host() as soon as the tray has learned whether something shows
  // the icon (at once when it knows already). Until then has_host() is false.
  void when_host_known(std::function<void(bool has_host)> known);
  // Whether the X11 tray icon is in use (no StatusNotifierWatcher on the bus).
  bool uses_fallback() const;
  // The item's bus name once it is exported; empty before.
  std::string item_bus_name() const;

  struct State;

 private:
  explicit TrayIcon(TrayOptions options);
  std::shared_ptr<State> state_;
};

}  // namespace brenvale::platform::gtk
