/*
 * Shows notifications through GApplication and gets the user's answers back as activations of two
 * application actions, whose targets carry the notification's key. send() keeps the handlers under
 * that key in pending_ and order_; a click, a button, a withdrawal or the limit on waiting
 * notifications removes them through take(), so that each ends at most once. The GApplication
 * subclass holds the focus token in emitting_token while an activation is handled. Sending needs
 * the application that start() registers.
 */
#include "platform/gtk/notifications/app_notifications.h"

#include <gio/gdesktopappinfo.h>

#include <utility>

#include "core/start/log.h"
#include "platform/gtk/window/icon_pixbuf.h"
#include "platform/gtk/start/main_thread.h"

namespace brenvale::platform::gtk {

namespace {

constexpr const char* kServerName = "org.gtk.Notifications";
constexpr const char* kClickedAction = "notification-clicked";
constexpr const char* kButtonAction = "notification-button";

// The focus the desktop lent with the action being activated now: GApplication hands the
// platform data of an activation to before_emit, just before it activates the action, on the
// main thread.
std::string emitting_token;

// Returns a copy, since "&s" only borrows the text from platform_data. An empty activation token
// counts as absent: with "" there and "_TIME42" as the startup id, the result is "_TIME42".
std::string token_of(GVariant* platform_data) {
  const gchar* token = nullptr;
  // An xdg-activation token where the desktop has one, else the X11 form (a startup id, which
  // may be no more than "_TIME" and the time of the click).
  if (g_variant_lookup(platform_data, "activation-token", "&s", &token) && token && *token) {
    return token;
  }
  if (g_variant_lookup(platform_data, "desktop-startup-id", "&s", &token) && token) return token;
  return {};
}

// Sending and withdrawing must use the same id: key 7 gives "notification-7" both times.
std::string notification_id(std::uint64_t key) { return "notification-" + std::to_string(key); }

}  // namespace

}  // namespace brenvale::platform::gtk

// GApplication with the platform data of each activation kept for the action it goes with.
// GObject type boilerplate, in C naming as GLib expects.
struct BrenvaleApplication {
  GApplication parent_instance;
};
struct BrenvaleApplicationClass {
  GApplicationClass parent_class;
};
G_DEFINE_TYPE(BrenvaleApplication, brenvale_application, G_TYPE_APPLICATION)

static void brenvale_application_before_emit(GApplication*, GVariant* platform_data) {
  brenvale::platform::gtk::emitting_token = brenvale::platform::gtk::token_of(platform_data);
}

// Forgets the token once the activation is over, so that a handler run outside one sees an empty
// token and not that of an earlier click.
static void brenvale_application_after_emit(GApplication*, GVariant*) {
  brenvale::platform::gtk::emitting_token.clear();
}

static void brenvale_application_init(BrenvaleApplication*) {}

static void brenvale_application_class_init(BrenvaleApplicationClass* klass) {
  GApplicationClass* app_class = G_APPLICATION_CLASS(klass);
  app_class->before_emit = brenvale_application_before_emit;
  app_class->after_emit = brenvale_application_after_emit;
}

namespace brenvale::platform::gtk {

// Gives null when registration fails or the name is taken; the object built so far is then
// destroyed, which also disconnects its signals.
std::unique_ptr<AppNotifications> AppNotifications::start(Options options) {
  std::unique_ptr<AppNotifications> self(new AppNotifications(std::move(options)));
  GApplication* app = self->app_.get();
  ErrorSlot error;
  // One name request on the bus, as every GApplication makes when it registers.
  if (!g_application_register(app, nullptr, error.out())) {
    log::expected("notifications: not registered as an application: " + error.message());
    return nullptr;
  }
  // Registration also succeeds as a remote of the process that owns the name. Answers would then
  // go to that process, which knows none of the handlers kept here.
  if (g_application_get_is_remote(app)) {
    log::expected("notifications: another process holds the name " + self->options_.identifier);
    return nullptr;
  }
  GDBusConnection* bus = g_application_get_dbus_connection(app);
  // The watch holds a bare pointer to the object, so the destructor has to drop it.
  self->server_watch_ = g_bus_watch_name_on_connection(
      bus, kServerName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_server_appeared, on_server_vanished,
      self.get(), nullptr);
  return self;
}

AppNotifications::AppNotifications(Options options) : options_(std::move(options)) {
  app_ = adopt(G_APPLICATION(g_object_new(brenvale_application_get_type(), "application-id",
                                          options_.identifier.c_str(), "flags",
                                          G_APPLICATION_DEFAULT_FLAGS, nullptr)));
  const std::string entry = options_.identifier + ".desktop";
  GObjectPtr<GDesktopAppInfo> info = adopt(g_desktop_app_info_new(entry.c_str()));
  entry_installed_ = info != nullptr;
  // These types must match the targets built in send(): a uint64 key for a click, the key and the
  // button's own key for a button.
  for (auto [name, type, callback] :
       {std::tuple{kClickedAction, G_VARIANT_TYPE_UINT64, G_CALLBACK(on_clicked)},
        std::tuple{kButtonAction, G_VARIANT_TYPE("(ts)"), G_CALLBACK(on_button)}}) {
    GSimpleAction* action = g_simple_action_new(name, type);
    g_signal_connect(action, "activate", callback, this);
    g_action_map_add_action(G_ACTION_MAP(app_.get()), G_ACTION(action));
    // The action map holds its own reference, so this one is given up.
    g_object_unref(action);
  }
  g_signal_connect(app_.get(), "activate", G_CALLBACK(on_activate), this);
}

AppNotifications::~AppNotifications() {
  if (server_watch_ != 0) g_bus_unwatch_name(server_watch_);
  // The application and its actions are reference-counted and might outlive this object, while
  // their signals carry a bare `this`.
  g_signal_handlers_disconnect_by_data(app_.get(), this);
  for (const char* name : {kClickedAction, kButtonAction}) {
    if (GAction* action = g_action_map_lookup_action(G_ACTION_MAP(app_.get()), name)) {
      g_signal_handlers_disconnect_by_data(action, this);
    }
  }
  // The notifications still shown stay with the desktop, which can no longer reach the
  // program through them once it is gone.
}

// The server may come and go during the run, while the desktop entry was looked up once, in the
// constructor.
bool AppNotifications::in_use() const { return server_present_ && entry_installed_; }

void AppNotifications::on_server_appeared(GDBusConnection*, const gchar*, const gchar*,
                                          gpointer self) {
  auto* notifications = static_cast<AppNotifications*>(self);
  notifications->server_present_ = true;
  if (!notifications->entry_installed_) {
    log::expected("notifications: the desktop's application notifications need the desktop "
                  "entry " + notifications->options_.identifier + ".desktop; using the "
                  "notification server");
  }
}

// Also called when the server is not running as the watch begins. Entries in pending_ are left
// alone.
void AppNotifications::on_server_vanished(GDBusConnection*, const gchar*, gpointer self) {
  static_cast<AppNotifications*>(self)->server_present_ = false;
}

void AppNotifications::send(const std::string& title, const std::string& body,
                            std::optional<std::string> route, NotificationHandlers handlers,
                            const NotificationSender* sender) {
  // A fresh key for each notification: a late answer to an ended one finds nothing rather than the
  // handlers of another.
  const std::uint64_t key = next_key_++;
  GObjectPtr<GNotification> notification = adopt(g_notification_new(title.c_str()));
  if (!body.empty()) g_notification_set_body(notification.get(), body.c_str());
  if (sender && !sender->icon_name.empty()) {
    GObjectPtr<GIcon> icon = adopt(g_themed_icon_new(sender->icon_name.c_str()));
    g_notification_set_icon(notification.get(), icon.get());
  } else if (sender) {
    // A named icon takes precedence over the image. If the image gives no pixbuf, the notification
    // is sent without an icon.
    if (auto pixbuf = pixbuf_of(sender->image)) {
      g_notification_set_icon(notification.get(), G_ICON(pixbuf.value().get()));
    }
  }
  // A notification refers to an application's action with the "app." prefix; the action map knows
  // it without.
  const std::string clicked = std::string("app.") + kClickedAction;
  g_notification_set_default_action_and_target_value(notification.get(), clicked.c_str(),
                                                     g_variant_new_uint64(key));
  const std::string button = std::string("app.") + kButtonAction;
  for (const NotificationAction& action : handlers.actions) {
    // For key 7 and an action "reply" the target is (7, "reply"), which on_button unpacks. The
    // cast gives the variadic call the exact width that "t" reads.
    g_notification_add_button_with_target_value(
        notification.get(), action.label.c_str(), button.c_str(),
        g_variant_new("(ts)", static_cast<guint64>(key), action.key.c_str()));
  }
  // Copied first, because `handlers` is moved into pending_ on the next line and the withdrawal is
  // still needed after sending.
  const std::shared_ptr<NotificationWithdrawal> withdrawal = handlers.withdrawal;
  pending_.emplace(key, Pending{std::move(route), std::move(handlers)});
  order_.push_back(key);
  g_application_send_notification(app_.get(), notification_id(key).c_str(), notification.get());
  if (withdrawal) {
    // Asked under the withdrawal's lock, perhaps on this very thread: the work waits for
    // the loop.
    withdrawal->shown([self = std::weak_ptr<AppNotifications*>(self_), key] {
      run_on_main_later([self, key] {
        auto alive = self.lock();
        if (!alive) return;
        AppNotifications& notifications = **alive;
        g_application_withdraw_notification(notifications.app_.get(),
                                            notification_id(key).c_str());
        if (auto ended = notifications.take(key); ended && ended->handlers.on_end) {
          ended->handlers.on_end(NotificationOutcome::dismissed);
        }
      });
    });
  }

  // One notification over the limit ends the oldest as dismissed. The loop advances because take()
  // erases the key from order_, and it does so only for a key found in pending_: the two must hold
  // the same keys.
  while (order_.size() > kMaxWaitingNotifications) {
    const std::uint64_t oldest = order_.front();
    g_application_withdraw_notification(app_.get(), notification_id(oldest).c_str());
    if (auto ended = take(oldest); ended && ended->handlers.on_end) {
      ended->handlers.on_end(NotificationOutcome::dismissed);
    }
  }
}

// Removes the entry before the caller runs any handler, so a second answer with the same key gets
// nullopt. The caller then owns the handlers, which stay alive while they run even if one of them
// changes pending_.
std::optional<AppNotifications::Pending> AppNotifications::take(std::uint64_t key) {
  const auto it = pending_.find(key);
  if (it == pending_.end()) return std::nullopt;
  Pending pending = std::move(it->second);
  pending_.erase(it);
  std::erase(order_, key);
  if (pending.handlers.withdrawal) pending.handlers.withdrawal->ended();
  return pending;
}

void AppNotifications::on_clicked(GSimpleAction*, GVariant* key, gpointer self) {
  auto* notifications = static_cast<AppNotifications*>(self);
  auto pending = notifications->take(g_variant_get_uint64(key));
  if (!pending) return;  // one the bound withdrew, or clicked twice
  const NotificationHandlers& handlers = pending->handlers;
  log::expected("notifications: clicked, the desktop lent " +
                (emitting_token.empty() ? std::string("no focus") : "\"" + emitting_token + "\""));
  // The token is passed on here because it is cleared when the activation ends. on_end comes after
  // on_click, as the notification's last call.
  if (handlers.on_click) handlers.on_click(pending->route, emitting_token);
  if (handlers.on_end) handlers.on_end(NotificationOutcome::clicked);
}

void AppNotifications::on_button(GSimpleAction*, GVariant* key_and_action, gpointer self) {
  auto* notifications = static_cast<AppNotifications*>(self);
  guint64 key = 0;
  const gchar* action = nullptr;
  // `action` borrows its text from key_and_action and must not be kept beyond this call.
  g_variant_get(key_and_action, "(t&s)", &key, &action);
  auto pending = notifications->take(key);
  if (!pending) return;
  const NotificationHandlers& handlers = pending->handlers;
  if (handlers.on_action) handlers.on_action(action);
  if (handlers.on_end) handlers.on_end(NotificationOutcome::action);
}

// An activation of the application itself, tied to no notification: nothing in pending_ changes.
// The token is empty when the activation brought none.
void AppNotifications::on_activate(GApplication*, gpointer self) {
  auto* notifications = static_cast<AppNotifications*>(self);
  if (notifications->options_.on_activate) notifications->options_.on_activate(emitting_token);
}

}  // namespace brenvale::platform::gtk
