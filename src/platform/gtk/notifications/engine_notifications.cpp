#include "platform/gtk/notifications/engine_notifications.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/notification_text.h"
#include "core/start/log.h"
#include "platform/gtk/start/free_memory.h"
#include "platform/gtk/start/glib_ptr.h"
#include "platform/gtk/notifications/notification_server.h"
#include "platform/gtk/notifications/notifications.h"
#include "platform/gtk/start/session_bus.h"

namespace brenvale::platform::gtk {

namespace server = notification_server;
namespace {

constexpr const char* kSilent = "suppress-sound";
constexpr const char* kNotifySignature = "(susssasa{sv}i)";
constexpr const char* kSignals[] = {"ActionInvoked", "ActivationToken", "NotificationClosed"};

bool is_server_interface(GDBusMessage* message) {
  return g_strcmp0(g_dbus_message_get_interface(message), server::kInterface) == 0;
}

bool has_hint(GVariant* hints, const char* name) {
  GVariantPtr value(g_variant_lookup_value(hints, name, nullptr));
  return value != nullptr;
}

// The engine's Notify (told apart from the program's own, which always ask for silence): the
// same call with the click as its only action, labelled as the program's, and no sound. The
// engine asks for a "default" action labelled "Acknowledge" where the server draws actions,
// and for none elsewhere.
GVariant* as_the_programs_own(GVariant* body, bool server_renders_markup) {
  const gchar* app = nullptr;
  guint32 replaces = 0;
  const gchar* icon = nullptr;
  const gchar* summary = nullptr;
  const gchar* text = nullptr;
  GVariant* actions = nullptr;
  GVariant* hints = nullptr;
  gint32 timeout = -1;
  g_variant_get(body, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &text, &actions,
                &hints, &timeout);
  GVariantBuilder new_actions;
  g_variant_builder_init(&new_actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&new_actions, "s", server::kClickAction);
  g_variant_builder_add(&new_actions, "s", server::kClickLabel);
  GVariantBuilder new_hints;
  g_variant_builder_init(&new_hints, G_VARIANT_TYPE("a{sv}"));
  GVariantIter iter;
  g_variant_iter_init(&iter, hints);
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    g_variant_builder_add(&new_hints, "{sv}", key, value);
    g_variant_unref(value);
  }
  g_variant_builder_add(&new_hints, "{sv}", kSilent, g_variant_new_boolean(TRUE));
  const std::string shown = bridge::notification_body(text, server_renders_markup);
  GVariant* changed = g_variant_new("(susssasa{sv}i)", app, replaces, icon, summary,
                                    shown.c_str(), &new_actions, &new_hints, timeout);
  g_variant_unref(actions);
  g_variant_unref(hints);
  return changed;
}

}  // namespace

struct EngineNotifications::State : std::enable_shared_from_this<EngineNotifications::State> {
  explicit State(MainThreadHandle<core::Window> w) : window(std::move(w)) {}

  MainThreadHandle<core::Window> window;
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  // Main thread only.
  GObjectPtr<GDBusConnection> bus;
  guint filter = 0;
  std::vector<guint> subscriptions;
  // Shared with the connection's worker thread, where the filter runs.
  std::mutex mutex;
  std::set<guint32> pending_serials;  // the engine's Notify calls, until their answer
  // The engine's notifications on the server that wait for the user, oldest first (in the
  // order the server answered for them), as many as kMaxWaitingNotifications: beyond that the
  // oldest is closed through the server, as the program's own notifications are.
  std::deque<guint32> waiting;
  std::set<guint32> closing;  // asked to close, until the server has answered that call
  std::map<guint32, std::string> tokens;
  // Whether the server now on the bus renders markup in the body; asked whenever one appears.
  std::atomic<bool> markup{false};
  guint server_watch = 0;

  // On the connection's worker thread; `message` is ours to return or replace.
  GDBusMessage* filter_message(GDBusMessage* message, bool incoming) {
    const GDBusMessageType type = g_dbus_message_get_message_type(message);
    if (!incoming) {
      if (type != G_DBUS_MESSAGE_TYPE_METHOD_CALL || !is_server_interface(message) ||
          g_strcmp0(g_dbus_message_get_member(message), "Notify") != 0) {
        return message;
      }
      GVariant* body = g_dbus_message_get_body(message);
      if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE(kNotifySignature))) return message;
      GVariantPtr hints(g_variant_get_child_value(body, 6));
      if (has_hint(hints.get(), kSilent)) return message;  // one of the program's own
      ErrorSlot error;
      GDBusMessage* copy = g_dbus_message_copy(message, error.out());
      if (!copy) {
        log::unexpected("engine notification left as it is: " + error.message());
        return message;
      }
      g_dbus_message_set_body(copy, as_the_programs_own(body, markup.load()));
      {
        std::lock_guard lock(mutex);
        pending_serials.insert(g_dbus_message_get_serial(copy));
      }
      g_object_unref(message);
      return copy;
    }
    if (type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN) {
      std::lock_guard lock(mutex);
      if (pending_serials.erase(g_dbus_message_get_reply_serial(message)) == 0) return message;
      GVariant* body = g_dbus_message_get_body(message);
      if (body && g_variant_is_of_type(body, G_VARIANT_TYPE("(u)"))) {
        guint32 id = 0;
        g_variant_get(body, "(u)", &id);
        shown(id);
      }
      return message;
    }
    if (type == G_DBUS_MESSAGE_TYPE_ERROR) {
      std::lock_guard lock(mutex);
      pending_serials.erase(g_dbus_message_get_reply_serial(message));
      return message;
    }
    if (type == G_DBUS_MESSAGE_TYPE_SIGNAL && is_server_interface(message)) signal(message);
    return message;
  }

  bool known(guint32 id) const {
    return std::find(waiting.begin(), waiting.end(), id) != waiting.end() ||
           closing.count(id) != 0;
  }

  void forget(guint32 id) {
    std::erase(waiting, id);
    tokens.erase(id);
  }

  // With the mutex held. The closes go out from the main thread: a filter must not call on
  // the connection it filters.
  void shown(guint32 id) {
    if (known(id)) return;
    waiting.push_back(id);
    while (waiting.size() > kMaxWaitingNotifications) {
      const guint32 oldest = waiting.front();
      forget(oldest);
      closing.insert(oldest);
      run_on_main([weak = weak_from_this(), oldest] {
        if (const auto state = weak.lock()) state->close_on_server(oldest);
      });
    }
  }

  // Main thread.
  void close_on_server(guint32 id);
  void closed_on_server(guint32 id) {
    bool last = false;
    {
      std::lock_guard lock(mutex);
      last = closing.erase(id) != 0 && closing.empty();
    }
    // A flood has ended: what it took of the heap goes back.
    if (last) release_free_memory_soon();
  }

  void signal(GDBusMessage* message) {
    const std::string_view member = g_dbus_message_get_member(message);
    GVariant* body = g_dbus_message_get_body(message);

    if (!body) return;
    std::lock_guard lock(mutex);
    if (member == "ActivationToken" && g_variant_is_of_type(body, G_VARIANT_TYPE("(us)"))) {
      guint32 id = 0;
      const gchar* token = nullptr;
      g_variant_get(body, "(u&s)", &id, &token);
      if (known(id)) tokens[id] = token;
    } else if (member == "ActionInvoked" && g_variant_is_of_type(body, G_VARIANT_TYPE("(us)"))) {
      guint32 id = 0;
      const gchar* action = nullptr;
      g_variant_get(body, "(u&s)", &id, &action);
      if (!known(id) || g_strcmp0(action, server::kClickAction) != 0) return;
      std::string token = tokens[id];
      // The engine tells the page's worker itself; the window comes forward first.
      run_on_main([window = window, token = std::move(token)] {
        if (core::Window* w = window.get()) w->present_main_window(token);
      });
    } else if (member == "NotificationClosed" && g_variant_is_of_type(body, G_VARIANT_TYPE("(uu)"))) {
      guint32 id = 0;
      guint32 reason = 0;
      g_variant_get(body, "(uu)", &id, &reason);
      forget(id);
    }
  }
};

namespace {

using StateRef = std::shared_ptr<EngineNotifications::State>;

struct Closing {
  std::weak_ptr<EngineNotifications::State> state;
  guint32 id;
};

void on_close_answered(GObject* bus, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Closing> closing(static_cast<Closing*>(data));
  ErrorSlot error;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  if (!reply && !error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    log::expected("engine notification " + std::to_string(closing->id) + " not closed: " +
                  error.message());
  }
  // Answered or not, the server has had its chance: it no longer counts as on its way out.
  if (const auto state = closing->state.lock()) state->closed_on_server(closing->id);
}

}  // namespace

void EngineNotifications::State::close_on_server(guint32 id) {
  if (!bus) return closed_on_server(id);
  g_dbus_connection_call(bus.get(), server::kName, server::kPath, server::kInterface,
                         "CloseNotification", g_variant_new("(u)", id), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable.get(),
                         on_close_answered, new Closing{weak_from_this(), id});
}

namespace {

void free_state_ref(gpointer data) { delete static_cast<StateRef*>(data); }

GDBusMessage* on_message(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                         gpointer data) {
  return (*static_cast<StateRef*>(data))->filter_message(message, incoming != FALSE);
}

// The server sends its signals only to connections that asked for them.
void ignore_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                   GVariant*, gpointer) {}

void on_capabilities(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<StateRef> ref(static_cast<StateRef*>(data));
  ErrorSlot error;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  if (!reply) {
    if (!error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      log::expected("engine notifications: no capabilities: " + error.message());
    }
    return;
  }
  bool markup = false;
  GVariantIter* iter = nullptr;
  g_variant_get(reply.get(), "(as)", &iter);
  const gchar* capability = nullptr;
  while (g_variant_iter_next(iter, "&s", &capability)) {
    if (bridge::kBodyMarkupCapability == capability) markup = true;
  }
  g_variant_iter_free(iter);
  (*ref)->markup = markup;
}

void on_server_appeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer data) {
  auto& state = *static_cast<StateRef*>(data);
  g_dbus_connection_call(bus, server::kName, server::kPath, server::kInterface, "GetCapabilities",
                         nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1,
                         state->cancellable.get(), on_capabilities, new StateRef(state));
}

void on_server_vanished(GDBusConnection*, const gchar*, gpointer data) {
  (*static_cast<StateRef*>(data))->markup = false;
}

void on_bus(const StateRef& ref, GDBusConnection* bus, const std::string& error) {
  if (!bus) {
    log::expected("engine notifications: no session bus: " + error);
    return;
  }
  auto& state = *ref;
  state.bus = retain(bus);
  for (const char* member : kSignals) {
    state.subscriptions.push_back(g_dbus_connection_signal_subscribe(
        bus, server::kName, server::kInterface, member, server::kPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, ignore_signal, nullptr, nullptr));
  }
  state.filter = g_dbus_connection_add_filter(bus, on_message, new StateRef(ref), free_state_ref);
  state.server_watch = g_bus_watch_name_on_connection(
      bus, server::kName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_server_appeared, on_server_vanished,
      new StateRef(ref), free_state_ref);
}

}  // namespace

EngineNotifications::EngineNotifications(MainThreadHandle<core::Window> window)
    : state_(std::make_shared<State>(std::move(window))) {
  get_session_bus_for(state_, state_->cancellable.get(), on_bus);
}

EngineNotifications::~EngineNotifications() {
  g_cancellable_cancel(state_->cancellable.get());
  if (state_->server_watch != 0) g_bus_unwatch_name(state_->server_watch);
  if (state_->bus) {
    if (state_->filter != 0) g_dbus_connection_remove_filter(state_->bus.get(), state_->filter);
    for (guint id : state_->subscriptions) {
      g_dbus_connection_signal_unsubscribe(state_->bus.get(), id);
    }
  }
}

}  // namespace brenvale::platform::gtk
