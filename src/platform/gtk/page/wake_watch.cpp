/*
 * Calls woke_ when the machine resumes from sleep or the network returns, using two sources that
 * are set up independently. The constructor starts both requests in the background, and
 * on_system_bus() and on_monitor() attach the signal handlers when the answers arrive. If one
 * source fails, the other still works. The shared cancellable guards the time in between, when the
 * object may already be destroyed.
 */
#include "platform/gtk/page/wake_watch.h"

#include "core/start/log.h"

namespace brenvale::platform::gtk {
namespace {

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kLoginManager = "org.freedesktop.login1.Manager";

// The default monitor may ask NetworkManager over the system bus as it is made: not on the
// main thread. Its signals still come on the main context, the one the worker leaves as default.
void make_monitor(GTask* task, gpointer, gpointer, GCancellable*) {
  // The default monitor is borrowed, so the task gets its own reference; g_object_unref releases
  // it if the result is never collected.
  g_task_return_pointer(task, g_object_ref(g_network_monitor_get_default()), g_object_unref);
}

}  // namespace

WakeWatch::WakeWatch(std::function<void(const std::string& what)> woke) : woke_(std::move(woke)) {
  g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_.get(), on_system_bus, this);
  GTask* task = g_task_new(nullptr, cancellable_.get(), on_monitor, this);
  g_task_run_in_thread(task, make_monitor);
  // The running task holds itself, so our reference can go at once.
  g_object_unref(task);
}

WakeWatch::~WakeWatch() {
  // Pending callbacks still run after this, with a dangling self. They get a cancelled error
  // instead of a result and return before using it.
  g_cancellable_cancel(cancellable_.get());
  // Zero means the bus never answered, so there is nothing to unsubscribe.
  if (sleep_subscription_ != 0) {
    g_dbus_connection_signal_unsubscribe(system_bus_.get(), sleep_subscription_);
  }
  if (monitor_) g_signal_handlers_disconnect_by_data(monitor_.get(), this);
}

void WakeWatch::on_system_bus(GObject*, GAsyncResult* result, gpointer self) {
  ErrorSlot error;
  auto bus = adopt(g_bus_get_finish(result, error.out()));
  if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the watch is gone
  if (!bus) {
    log::expected("wake-ups: no system bus: " + error.message());
    return;
  }
  // self may be used only from here on, once cancellation has been ruled out.
  auto* watch = static_cast<WakeWatch*>(self);
  watch->system_bus_ = std::move(bus);
  watch->sleep_subscription_ = g_dbus_connection_signal_subscribe(
      watch->system_bus_.get(), kLogin, kLoginManager, "PrepareForSleep", kLoginPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_prepare_for_sleep, watch, nullptr);
}

void WakeWatch::on_monitor(GObject*, GAsyncResult* result, gpointer self) {
  ErrorSlot error;
  auto monitor = adopt(static_cast<GNetworkMonitor*>(
      g_task_propagate_pointer(G_TASK(result), error.out())));
  if (!monitor) return;  // cancelled: the watch is gone
  auto* watch = static_cast<WakeWatch*>(self);
  watch->monitor_ = std::move(monitor);
  // Reads the real state before listening, so that the first change is compared with it and not
  // with the default of true.
  watch->network_available_ = g_network_monitor_get_network_available(watch->monitor_.get());
  g_signal_connect(watch->monitor_.get(), "network-changed", G_CALLBACK(on_network_changed),
                   watch);
}

void WakeWatch::on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar*, GVariant* parameters, gpointer self) {
  // g_variant_get() needs the exact type, so a signal of another shape is ignored.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  gboolean going_to_sleep = FALSE;
  g_variant_get(parameters, "(b)", &going_to_sleep);
  // logind sends true before sleeping and false after waking.
  if (!going_to_sleep) static_cast<WakeWatch*>(self)->woke_("the machine woke from sleep");
}

void WakeWatch::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  auto* watch = static_cast<WakeWatch*>(self);
  // The signal can repeat without a change of availability. Starting from true, the reports true,
  // false, false, true call woke_ once, at the last.
  const bool back = available && !watch->network_available_;
  if (!available && watch->network_available_) log::expected("wake-ups: the network is gone");
  watch->network_available_ = available;
  if (back) watch->woke_("the network is back");
}

}  // namespace brenvale::platform::gtk
