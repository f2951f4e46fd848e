/*
 * Reports when the machine wakes from sleep or the network comes back. The constructor starts two
 * independent background requests, one for the system bus and one for the network monitor, and
 * each subscribes to its signal when it completes. If one fails, the other still works. Callbacks
 * hold weak references to State, so they do nothing once the watch is destroyed.
 */
#include "platform/gtk/wake_watch.h"

#include <gio/gio.h>

#include "core/log.h"
#include "platform/gtk/glib_ptr.h"

namespace brenvale::platform::gtk {
namespace {
constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kLoginManager = "org.freedesktop.login1.Manager";
}  // namespace

struct WakeWatch::State {
  std::function<void(const std::string&)> woke;
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  GObjectPtr<GDBusConnection> system_bus;
  guint sleep_subscription = 0;
  GObjectPtr<GNetworkMonitor> monitor;
  gulong network_handler = 0;
  bool network_available = true;
};

namespace {

using StateRef = std::weak_ptr<WakeWatch::State>;

void free_state_ref(gpointer data) { delete static_cast<StateRef*>(data); }

void on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar*, GVariant* parameters, gpointer data) {
  const auto state = static_cast<StateRef*>(data)->lock();
  // The type is checked first, as g_variant_get() needs a value that matches its format.
  if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  gboolean going_to_sleep = FALSE;
  g_variant_get(parameters, "(b)", &going_to_sleep);
  // logind sends true before the sleep and false after it, so one sleep gives one report.
  if (!going_to_sleep) state->woke("the machine woke from sleep");
}

void on_system_bus(GObject*, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<StateRef> ref(static_cast<StateRef*>(data));
  ErrorSlot error;
  auto bus = adopt(g_bus_get_finish(result, error.out()));
  // Checked before the error: a request cancelled by the destructor ends here and is not logged.
  const auto state = ref->lock();
  if (!state) return;
  if (!bus) {
    log::expected("wake-ups: no system bus: " + error.message());
    return;
  }
  state->system_bus = std::move(bus);
  state->sleep_subscription = g_dbus_connection_signal_subscribe(
      state->system_bus.get(), kLogin, kLoginManager, "PrepareForSleep", kLoginPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_prepare_for_sleep, new StateRef(state), free_state_ref);
}

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  const auto state = static_cast<StateRef*>(data)->lock();
  if (!state) return;
  // The signal can repeat without a change, so the step from absent to present is what counts:
  // true, true, false, true gives one report, at the last.
  const bool back = available && !state->network_available;
  if (!available && state->network_available) log::expected("wake-ups: the network is gone");
  state->network_available = available;
  if (back) state->woke("the network is back");
}

// The default monitor may ask NetworkManager over the system bus as it is made: not on the
// main thread. Its signals still come on the main context, the one the worker leaves as default.
void make_monitor(GTask* task, gpointer, gpointer, GCancellable*) {
  // The default monitor is shared and returned without a reference, so one is added for the task's
  // result; g_object_unref releases it if nobody collects the result.
  g_task_return_pointer(task, g_object_ref(g_network_monitor_get_default()), g_object_unref);
}

void on_monitor(GObject*, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<StateRef> ref(static_cast<StateRef*>(data));
  auto monitor = adopt(static_cast<GNetworkMonitor*>(
      g_task_propagate_pointer(G_TASK(result), nullptr)));
  const auto state = ref->lock();
  if (!state || !monitor) return;
  state->monitor = std::move(monitor);
  // Read before the handler is connected, so a start without a network is known and the first
  // return is reported.
  state->network_available = g_network_monitor_get_network_available(state->monitor.get());
  state->network_handler = g_signal_connect_data(
      state->monitor.get(), "network-changed", G_CALLBACK(on_network_changed), new StateRef(state),
      [](gpointer data, GClosure*) { free_state_ref(data); }, GConnectFlags(0));
}

}  // namespace

WakeWatch::WakeWatch(std::function<void(const std::string& what)> woke)
    : state_(std::make_shared<State>()) {
  state_->woke = std::move(woke);
  g_bus_get(G_BUS_TYPE_SYSTEM, state_->cancellable.get(), on_system_bus, new StateRef(state_));
  GTask* task = g_task_new(nullptr, state_->cancellable.get(), on_monitor, new StateRef(state_));
  g_task_run_in_thread(task, make_monitor);
  // The running task holds its own reference until on_monitor has been called.
  g_object_unref(task);
}

WakeWatch::~WakeWatch() {
  // Stops requests still under way; an id of 0 below means that its subscription was never made.
  g_cancellable_cancel(state_->cancellable.get());
  if (state_->sleep_subscription != 0) {
    g_dbus_connection_signal_unsubscribe(state_->system_bus.get(), state_->sleep_subscription);
  }
  if (state_->network_handler != 0) {
    g_signal_handler_disconnect(state_->monitor.get(), state_->network_handler);
  }
}

}  // namespace brenvale::platform::gtk
