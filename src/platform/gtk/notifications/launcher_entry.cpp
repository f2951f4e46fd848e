/*
 * Publishes a count and a progress value to docks on the session bus, by an Update signal on
 * change and by a reply to Query, both built from the same properties. The setters store the new
 * value in the shared State, mark it unannounced and try to announce it. Before the bus is there
 * that attempt does nothing, and on_bus sends what was stored once the connection arrives. Bus
 * callbacks hold State weakly, so one that comes after the LauncherEntry is gone finds nothing to
 * act on.
 */
#include "platform/gtk/notifications/launcher_entry.h"

#include <gio/gio.h>

#include <optional>

#include "core/start/log.h"
#include "platform/gtk/start/dbus_interfaces.h"
#include "platform/gtk/start/glib_ptr.h"
#include "platform/gtk/start/session_bus.h"

namespace brenvale::platform::gtk {

namespace {
constexpr const char* kObjectPath = "/com/brenvale/desktop/LauncherEntry";
constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
// The dock side of the interface: a dock that (re)starts owns this name and listens from then
// on, so the count is announced again whenever it gains an owner.
constexpr const char* kDockName = "com.canonical.Unity";
}  // namespace

struct LauncherEntry::State {
  std::string app_uri;
  std::uint64_t count = 0;
  std::optional<double> progress;
  bool progress_used = false;  // the progress keys are sent once a download has run
  bool count_set = false;  // whether the page has sent a count at all
  bool announced = false;  // whether `count` has been sent since it last changed
  GObjectPtr<GDBusConnection> bus;
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  guint registration = 0;
  guint dock_watch = 0;

  // The result is a floating reference that the "@a{sv}" of the enclosing tuple takes over, so
  // callers do not unref it. A count of 0 is sent with count-visible false, and a progress without
  // a value as 0.0 with progress-visible false.
  GVariant* properties() const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "count", g_variant_new_int64(count));
    g_variant_builder_add(&builder, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
    if (progress_used) {
      g_variant_builder_add(&builder, "{sv}", "progress", g_variant_new_double(progress.value_or(0.0)));
      g_variant_builder_add(&builder, "{sv}", "progress-visible", g_variant_new_boolean(progress.has_value()));
    }
    return g_variant_builder_end(&builder);
  }

  // Without a bus the flag stays false, which is what lets on_bus send the value later. Callers
  // with something new must reset the flag first, or this returns at once.
  void announce() {
    if (!bus || announced) return;
    announced = true;
    g_dbus_connection_emit_signal(bus.get(), nullptr, kObjectPath, kInterface, "Update",
                                  g_variant_new("(s@a{sv})", app_uri.c_str(), properties()),
                                  nullptr);
  }
};

namespace {

using StateRef = std::weak_ptr<LauncherEntry::State>;

void on_query(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
              GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
  // An invocation must be answered even when State is gone, or the caller would wait until its
  // timeout. Answering leaves `announced` alone, so a Query does not cancel a pending Update.
  const auto state = static_cast<StateRef*>(data)->lock();
  if (!state || g_strcmp0(method, "Query") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               "no such method");
    return;
  }
  g_dbus_method_invocation_return_value(
      invocation, g_variant_new("(s@a{sv})", state->app_uri.c_str(), state->properties()));
}

const GDBusInterfaceVTable kVTable = {on_query, nullptr, nullptr, {}};

void free_state_ref(gpointer data) { delete static_cast<StateRef*>(data); }

// Also runs for a dock that owned the name before the watch began. A new owner missed earlier
// signals, so the flag is reset to send the same values again.
void on_dock_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  const auto state = static_cast<StateRef*>(data)->lock();
  if (!state || (!state->count_set && !state->progress_used)) return;
  state->announced = false;
  state->announce();
}

void on_bus(const std::shared_ptr<LauncherEntry::State>& state, GDBusConnection* bus,
            const std::string& error) {
  if (!bus) {
    log::expected("badge: no session bus: " + error);
    return;
  }
  state->bus = retain(bus);
  state->registration = g_dbus_connection_register_object(
      bus, kObjectPath, launcher_entry_interface(), &kVTable, new StateRef(state), free_state_ref,
      nullptr);
  state->dock_watch = g_bus_watch_name_on_connection(
      bus, kDockName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_dock_appeared, nullptr,
      new StateRef(state), free_state_ref);
  state->announce();
}

}  // namespace

LauncherEntry::LauncherEntry(std::string_view identifier) : state_(std::make_shared<State>()) {
  state_->app_uri = "application://" + std::string(identifier) + ".desktop";
  state_->announced = true;  // no badge until the first count
  get_session_bus_for(state_, state_->cancellable.get(), on_bus);
}

LauncherEntry::~LauncherEntry() {
  g_cancellable_cancel(state_->cancellable.get());
  if (state_->dock_watch != 0) g_bus_unwatch_name(state_->dock_watch);
  // A nonzero registration implies that on_bus has set the bus, so the pointer is valid here.
  if (state_->registration != 0) {
    g_dbus_connection_unregister_object(state_->bus.get(), state_->registration);
  }
}

void LauncherEntry::set_progress(std::optional<double> progress) {
  state_->progress = progress;
  state_->progress_used = true;
  state_->announced = false;
  state_->announce();
}

// progress_used stays true so that the hiding is sent too: after count 3 and progress 0.5, the
// dock gets count 0 and progress 0.0, both marked not visible.
void LauncherEntry::clear() {
  if (!state_->count_set && !state_->progress_used) return;  // nothing was shown
  state_->count = 0;
  state_->progress.reset();
  state_->announced = false;
  state_->announce();
  // The loop ends right after this: the signal is written out before it does.
  if (state_->bus) {
    ErrorSlot error;
    if (!g_dbus_connection_flush_sync(state_->bus.get(), nullptr, error.out())) {
      log::expected("badge: not cleared at quit: " + error.message());
    }
  }
}

// A first count of 0 still sets count_set, so it is announced, and announced again to a dock that
// appears later.
void LauncherEntry::set_count(std::uint64_t count) {
  state_->count = count;
  state_->count_set = true;
  state_->announced = false;
  state_->announce();
}

}  // namespace brenvale::platform::gtk
