// The tray icon as a StatusNotifierItem on the session bus, with its menu over dbusmenu.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/gtk/tray/dbusmenu.h"

namespace brenvale::platform::gtk {

inline constexpr const char* kItemObjectPath = "/StatusNotifierItem";
// Where the StatusNotifierWatcher, which tells tray hosts about items, is found.
inline constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
inline constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kMenuObjectPath = "/MenuBar";

class StatusNotifierItem {
 public:
  // Exports the item at /StatusNotifierItem on `bus` under its own bus name
  // (org.kde.StatusNotifierItem-<pid>-<n>) and the menu at /MenuBar.
  // `icons`: the icon at each size the item offers; `icon_name`: its name in the icon theme,
  // empty when it is not installed (hosts then draw the pixmaps).
  StatusNotifierItem(GDBusConnection* bus, const std::vector<config::Icon>& icons,
                     std::string icon_name, std::string title, std::string tooltip,
                     bool autostart_checked, MenuHandler on_menu);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Registers the item with the StatusNotifierWatcher now, or as soon as the bus name is
  // ours. Called whenever a watcher appears, so a restarted tray host gets the item again.
  void register_with_watcher();

  void set_tooltip(std::string text);
  void set_autostart_checked(bool checked);
  const std::string& bus_name() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::unique_ptr<TrayDbusMenu> menu_;
};

// The ToolTip property, (icon name, pixmaps, title, text), a floating value. It takes a
// reference of its own to `pixmaps`, so the caller's stays as it was.
GVariant* tooltip_property(GVariant* pixmaps, const std::string& text);

}  // namespace brenvale::platform::gtk
