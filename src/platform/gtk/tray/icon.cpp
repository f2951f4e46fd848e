/*
 * Shows the tray icon in one of two ways and tracks whether anything displays it. With a session
 * bus it offers a StatusNotifierItem and watches the watcher's name; while that name has no owner,
 * or when there is no bus, an X11 icon stands in where it can. Changes of the watcher, its hosts
 * and the X11 icon's embedding lead to update_host, which answers those waiting once and reports
 * later changes. Bus callbacks hold State weakly, so one that comes after the TrayIcon has gone
 * does nothing.
 */
#include "platform/gtk/tray/icon.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <utility>

#include "core/start/log.h"
#include "platform/gtk/start/glib_ptr.h"
#include "platform/gtk/start/session_bus.h"
#include "platform/gtk/tray/sni.h"
#include "platform/gtk/tray/status_icon.h"
#include "tray/tray_tooltip.h"

namespace brenvale::platform::gtk {

struct TrayIcon::State : std::enable_shared_from_this<TrayIcon::State> {
  TrayOptions options;
  std::optional<std::uint64_t> unread = 0;
  std::vector<core::RunningDownload> downloads;
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  GObjectPtr<GDBusConnection> bus;
  std::unique_ptr<StatusNotifierItem> item;
  std::unique_ptr<TrayStatusIcon> fallback;
  guint watcher_watch = 0;
  guint host_registered_subscription = 0;
  guint host_unregistered_subscription = 0;
  bool watcher_present = false;
  bool host_registered = false;
  // What on_host_changed was last told. It starts as false, so a first finding of no host goes
  // only to those in waiting_for_host.
  bool reported_host = false;
  // Set once and never cleared: a host that leaves later is a change, not a return to not knowing.
  bool host_known = false;
  std::vector<std::function<void(bool)>> waiting_for_host;

  // A watcher alone is not enough, since it can run with no host to draw the item; the X11 icon
  // likewise counts only once a tray has embedded it.
  bool has_host() const {
    return (watcher_present && host_registered) || (fallback && fallback->embedded());
  }

  // Whether a system tray may still take in the X11 icon shown now.
  bool fallback_may_embed() const {
    return fallback && fallback->visible() && !fallback->embedded() &&
           fallback->tray_manager_present();
  }

  void update_host() {
    const bool now = has_host();
    // A yes settles the question at once, a no only when no tray can still take the icon. With the
    // X11 icon visible, a tray manager present and nothing embedded yet, `now` is false but
    // fallback_may_embed() is true, so the waiting callbacks stay until a later call.
    if (!host_known && (now || !fallback_may_embed())) {
      host_known = true;
      // The list is emptied before the calls, and host_known is already set, so a callback that
      // asks again is answered directly and does not alter the list being walked.
      for (auto& known : std::exchange(waiting_for_host, {})) known(now);
    }
    if (now == reported_host) return;
    // Stored before the call, so an update_host reached from inside the callback does not report
    // the same change again.
    reported_host = now;
    if (options.on_host_changed) options.on_host_changed(now);
  }

  std::string tooltip() const { return tray::tray_tooltip(options.product_name, unread, downloads); }
  void show_tooltip() {
    const std::string text = tooltip();
    if (fallback) fallback->set_tooltip(text);
    if (item) item->set_tooltip(text);
  }
  void show_fallback(bool visible);
  void query_host();
  void start(GDBusConnection* connection);
};

namespace {

using StateRef = std::weak_ptr<TrayIcon::State>;

// Each callback gets a weak reference of its own on the heap. Signal subscriptions and the name
// watch release it through free_ref; the property call, which answers once, has on_host_property
// take it back.
gpointer new_ref(const std::shared_ptr<TrayIcon::State>& state) { return new StateRef(state); }
void free_ref(gpointer data) { delete static_cast<StateRef*>(data); }
std::shared_ptr<TrayIcon::State> lock(gpointer data) { return static_cast<StateRef*>(data)->lock(); }

void on_host_property(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<StateRef> ref(static_cast<StateRef*>(data));
  ErrorSlot error;
  const GVariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  const auto state = ref->lock();
  if (!state) return;
  if (!reply) log::expected("tray: no answer on the tray host: " + error.message());
  bool registered = false;
  if (reply && g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(v)"))) {
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
  }
  // The watcher may have vanished while the question was under way, and a late yes must not count
  // then. A failed call or a value that is not a boolean counts as no host.
  state->host_registered = state->watcher_present && registered;
  state->update_host();
}

void on_host_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                    GVariant*, gpointer data) {
  // The signal tells of one host only, and others may remain after one has left, so the property
  // is asked again instead of trusting the signal's name.
  if (const auto state = lock(data)) state->query_host();
}

void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  const auto state = lock(data);
  if (!state) return;
  state->watcher_present = true;
  state->show_fallback(false);
  // The item exists by now, because start makes it before it sets up the watch.
  state->item->register_with_watcher();
  state->query_host();
}

// GLib also calls this soon after the watch begins if the name has no owner, which is how a
// session without a watcher comes to its X11 icon.
void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
  const auto state = lock(data);
  if (!state) return;
  state->watcher_present = false;
  state->host_registered = false;
  state->show_fallback(true);
  state->update_host();
}

}  // namespace

namespace {

// The plain tray icon is an X11 thing: a Wayland session has no system tray of that kind, and
// GTK cannot make one there.
bool on_x11() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display);
#else
  return false;
#endif
}

}  // namespace

void TrayIcon::State::show_fallback(bool visible) {
  if (!fallback) {
    // Hiding does not create an icon just to hide it. Off X11 nothing is made, so uses_fallback
    // stays false there.
    if (!visible || !on_x11()) return;
    // State owns the fallback, so a shared reference inside the fallback's callback would be a
    // cycle that keeps both alive.
    std::weak_ptr<State> weak = weak_from_this();
    fallback = std::make_unique<TrayStatusIcon>(options.icon, options.product_name, tooltip(),
                                                options.autostart_checked, options.on_menu,
                                                [weak] {
                                                  if (const auto state = weak.lock()) {
                                                    state->update_host();
                                                  }
                                                });
  }
  fallback->set_visible(visible);
}

void TrayIcon::State::query_host() {
  // Asking must not make the bus launch a watcher, hence the flag against auto-start; -1 is GLib's
  // default timeout. The result arrives in on_host_property, and host_registered keeps its old
  // value until then.
  g_dbus_connection_call(bus.get(), kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties",
                         "Get",
                         g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                         cancellable.get(), on_host_property, new_ref(shared_from_this()));
}

void TrayIcon::State::start(GDBusConnection* connection) {
  bus = retain(connection);
  item = std::make_unique<StatusNotifierItem>(
      connection, options.pixmaps.empty() ? std::vector<config::Icon>{options.icon} : options.pixmaps,
      options.icon_name, options.product_name, tooltip(), options.autostart_checked,
      options.on_menu);
  // Subscribed before the name watch starts, and so before the first query, so that a host
  // registering after that query's answer is not missed.
  for (auto [signal, id] : {std::pair{"StatusNotifierHostRegistered", &host_registered_subscription},
                            std::pair{"StatusNotifierHostUnregistered", &host_unregistered_subscription}}) {
    *id = g_dbus_connection_signal_subscribe(connection, kWatcherName, kWatcherInterface, signal,
                                             kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                             on_host_signal, new_ref(shared_from_this()), free_ref);
  }
  watcher_watch = g_bus_watch_name_on_connection(connection, kWatcherName,
                                                 G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                                 on_watcher_vanished, new_ref(shared_from_this()),
                                                 free_ref);
}

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(TrayOptions options) {
  const config::Icon& icon = options.icon;
  // Checked while options is still whole: `icon` refers into it, and the next line moves it away.
  if (!icon.has_pixels()) return Error{"bundle icon missing"};
  return std::unique_ptr<TrayIcon>(new TrayIcon(std::move(options)));
}

TrayIcon::TrayIcon(TrayOptions options) : state_(std::make_shared<State>()) {
  state_->options = std::move(options);
  // The bus answers only after the constructor has returned, so for a while there is neither item
  // nor fallback, and the setters have to check for both.
  get_session_bus_for(state_, state_->cancellable.get(),
                      [](const std::shared_ptr<State>& state, GDBusConnection* bus,
                         const std::string& error) {
                        if (bus) return state->start(bus);
                        log::expected("tray: no session bus, the X11 icon stands in: " + error);
                        state->show_fallback(true);  // no session bus: no watcher either
                        // Off X11 this settles the answer as no host at once; with an X11 icon
                        // that a tray may still embed, the waiting callbacks go on waiting.
                        state->update_host();
                      });
}

TrayIcon::~TrayIcon() {
  // Stops a bus request or host query still under way. The subscriptions then end while State
  // still holds the connection they were made on.
  g_cancellable_cancel(state_->cancellable.get());
  if (state_->watcher_watch != 0) g_bus_unwatch_name(state_->watcher_watch);
  for (guint id : {state_->host_registered_subscription, state_->host_unregistered_subscription}) {
    if (id != 0) g_dbus_connection_signal_unsubscribe(state_->bus.get(), id);
  }
  // Cleared before the icons go, because State is still alive here and an update_host set off by
  // their removal could otherwise call the owner.
  state_->options.on_host_changed = nullptr;
  state_->fallback.reset();
  state_->item.reset();
}

void TrayIcon::set_unread_count(std::optional<std::uint64_t> count) {
  // Kept even when no icon exists yet, since tooltip() reads it when one is made.
  state_->unread = count;
  state_->show_tooltip();
}

void TrayIcon::set_downloads(std::vector<core::RunningDownload> running) {
  state_->downloads = std::move(running);
  state_->show_tooltip();
}

void TrayIcon::set_autostart_checked(bool checked) {
  // Stored as well as passed on, so that an item or fallback made later starts with the current
  // mark.
  state_->options.autostart_checked = checked;
  if (state_->fallback) state_->fallback->set_autostart_checked(checked);
  if (state_->item) state_->item->set_autostart_checked(checked);
}

bool TrayIcon::has_host() const { return state_->has_host(); }

void TrayIcon::when_host_known(std::function<void(bool has_host)> known) {
  // Once the question is settled, the caller gets the state of this moment, which may differ from
  // the first answer.
  if (state_->host_known) return known(state_->has_host());
  state_->waiting_for_host.push_back(std::move(known));
}

bool TrayIcon::uses_fallback() const { return state_->fallback && state_->fallback->visible(); }

std::string TrayIcon::item_bus_name() const {
  return state_->item ? state_->item->bus_name() : std::string();
}

}  // namespace brenvale::platform::gtk
