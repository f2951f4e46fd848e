// Notifications as the desktop's own application notifications: the program is a GApplication
// registered on the session bus under its identifier, and sends GNotifications. GNOME Shell
// (which serves org.gtk.Notifications) answers a click on one by activating the application's
// action on the bus, with the focus for the click in the platform data (a startup id, or an
// activation token), so the window comes forward focused on Wayland too. The notification
// server's signals carry no such focus there (GNOME 43 sends no ActivationToken).
//
// Used only where the desktop serves these notifications and can name the program (its desktop
// entry is installed): elsewhere notifications go to the notification server as before. Main
// thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gio/gio.h>

#include "config/config.h"
#include "platform/gtk/start/glib_ptr.h"
#include "platform/gtk/notifications/notifications.h"

namespace brenvale::platform::gtk {

class AppNotifications {
 public:
  struct Options {
    std::string identifier;  // the application identifier, also the desktop entry's name
    // The user activated the running program again (the desktop's "open"), with the focus the
    // desktop lent for it.
    std::function<void(std::string activation_token)> on_activate;
  };

  // Registers the application on the session bus. Null when there is no session bus or another
  // process holds the identifier's name: notifications then go to the notification server.
  static std::unique_ptr<AppNotifications> start(Options options);
  ~AppNotifications();
  AppNotifications(const AppNotifications&) = delete;
  AppNotifications& operator=(const AppNotifications&) = delete;

  // Whether notifications go this way now: the desktop serves application notifications and
  // has the program's desktop entry.
  bool in_use() const;

  // Sends one; `handlers` run on the main thread (on_click with the route and the token of the
  // click). At most kMaxWaitingNotifications stay with their handlers; beyond that the oldest
  // is withdrawn from the desktop and ends as dismissed.
  void send(const std::string& title, const std::string& body, std::optional<std::string> route,
            NotificationHandlers handlers, const NotificationSender* sender);

  struct Pending {
    std::optional<std::string> route;
    NotificationHandlers handlers;
  };

 private:
  explicit AppNotifications(Options options);
  static void on_server_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
  static void on_server_vanished(GDBusConnection*, const gchar*, gpointer self);
  static void on_clicked(GSimpleAction*, GVariant* key, gpointer self);
  static void on_button(GSimpleAction*, GVariant* key_and_action, gpointer self);
  static void on_activate(GApplication*, gpointer self);
  std::optional<Pending> take(std::uint64_t key);

  Options options_;
  GObjectPtr<GApplication> app_;
  guint server_watch_ = 0;
  bool server_present_ = false;
  bool entry_installed_ = false;
  std::uint64_t next_key_ = 1;
  std::map<std::uint64_t, Pending> pending_;
  std::deque<std::uint64_t> order_;  // oldest first
  // Work that comes back later (a withdrawal) reaches this object only while it lives.
  std::shared_ptr<AppNotifications*> self_ = std::make_shared<AppNotifications*>(this);
};

}  // namespace brenvale::platform::gtk
