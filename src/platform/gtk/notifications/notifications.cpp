#include "platform/gtk/notifications/notifications.h"

#include <gio/gio.h>
#include <pthread.h>

#include <atomic>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "bridge/notification_text.h"
#include "bridge/records.h"
#include "core/start/log.h"
#include "platform/gtk/start/dbus_interfaces.h"
#include "platform/gtk/notifications/app_notifications.h"
#include "platform/gtk/start/free_memory.h"
#include "platform/gtk/start/glib_ptr.h"
#include "platform/gtk/notifications/notification_server.h"

namespace brenvale::platform::gtk {

namespace server = notification_server;

namespace {

constexpr const char* kThreadName = "brenvale-notify";
constexpr std::size_t kStackSize = 256 * 1024;

std::mutex sender_mutex;
std::shared_ptr<const NotificationSender> current_sender;

std::shared_ptr<const NotificationSender> sender() {
  std::lock_guard lock(sender_mutex);
  return current_sender;
}

struct Job {
  std::string title;
  std::string body;
  std::optional<std::string> route;
  NotificationHandlers handlers;
  std::shared_ptr<const NotificationSender> sender;
};

// The worker's own main context, the thread default while the worker talks to the bus.
class ThreadContext {
 public:
  ThreadContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~ThreadContext() {
    drain();
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;

  GMainContext* get() const { return context_; }
  // Runs what is already due, such as the destroy notifies of ended subscriptions.
  void drain() {
    while (g_main_context_iteration(context_, FALSE)) {
    }
  }

 private:
  GMainContext* context_;
};

// What the worker waits for: the answer for its notification id.
struct Waiter {
  GMainLoopPtr loop;
  GDBusConnection* bus = nullptr;  // the worker's, while it waits
  guint32 id = 0;
  std::vector<std::string> action_keys;  // the notification's own buttons
  std::optional<NotificationOutcome> answer;
  std::string chosen;  // the key of the button chosen
  std::string activation_token;  // lent by the server just before it reports the click

  void finish(NotificationOutcome outcome) {
    if (answer) return;
    answer = outcome;
    g_main_loop_quit(loop.get());
  }
};

using WaiterRef = std::shared_ptr<Waiter>;

void free_waiter_ref(gpointer data) { delete static_cast<WaiterRef*>(data); }
gpointer new_waiter_ref(const WaiterRef& waiter) { return new WaiterRef(waiter); }

GVariantPtr call(GDBusConnection* bus, const char* method, GVariant* parameters);

// Asked on the worker's own context once its notification is the oldest beyond the bound:
// the server takes the notification away, and the worker ends whether or not the server
// then reports it closed.
gboolean close_from_worker(gpointer data) {
  Waiter& waiter = **static_cast<WaiterRef*>(data);
  if (!waiter.answer) {
    call(waiter.bus, "CloseNotification", g_variant_new("(u)", waiter.id));
    waiter.finish(NotificationOutcome::dismissed);
  }
  return G_SOURCE_REMOVE;
}

// Asks the worker owning `context` to close its notification (close_from_worker), from any
// thread: queued on the worker's context, never run on the caller's.
void post_close(GMainContext* context, const WaiterRef& waiter) {
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, close_from_worker, new_waiter_ref(waiter), free_waiter_ref);
  g_source_attach(source, context);
  g_source_unref(source);
}

// The notification workers of the process, bounded: at most kMaxWaitingNotifications exist
// at once. A notification beyond the bound waits in `pending`, and for each one waiting
// there the oldest shown notification not yet on its way out is closed; the worker that
// ends then takes the next pending notification on its own thread.
class Workers {
 public:
  struct Shown {
    GMainContext* context;  // the worker's, referenced
    WaiterRef waiter;       // touched only on the worker's thread
    bool closing = false;
  };
  using ShownRef = std::list<Shown>::iterator;

  // True when the caller should start a worker for `job`; else it is queued.
  bool admit(std::unique_ptr<Job>& job) {
    std::lock_guard lock(mutex_);
    if (workers_ < kMaxWaitingNotifications) {
      ++workers_;
      return true;
    }
    pending_.push_back(std::move(job));
    close_oldest_as_needed();
    return false;
  }

  // A worker that could not start after all.
  void withdraw() {
    std::lock_guard lock(mutex_);
    --workers_;
  }

  ShownRef shown(GMainContext* context, const WaiterRef& waiter) {
    std::lock_guard lock(mutex_);
    shown_.push_back(Shown{g_main_context_ref(context), waiter});
    const auto entry = std::prev(shown_.end());
    close_oldest_as_needed();
    return entry;
  }

  // The worker's notification was answered. Returns the pending notification the worker
  // takes next, if any: taken at once, so the close that made room is not asked again.
  std::unique_ptr<Job> answered(ShownRef entry) {
    std::lock_guard lock(mutex_);
    if (entry->closing) --closing_;
    g_main_context_unref(entry->context);
    shown_.erase(entry);
    return take_pending();
  }

  // The worker's next notification, or null when it ends (and the count goes down).
  std::unique_ptr<Job> next() {
    bool last = false;
    std::unique_ptr<Job> job;
    {
      std::lock_guard lock(mutex_);
      job = take_pending();
      if (!job) last = --workers_ == 0;
    }
    if (last) release_free_memory_soon();
    return job;
  }

  std::size_t count() {
    std::lock_guard lock(mutex_);
    return workers_;
  }

 private:
  std::unique_ptr<Job> take_pending() {
    if (pending_.empty()) return nullptr;
    auto job = std::move(pending_.front());
    pending_.pop_front();
    return job;
  }

  // One close on its way for every notification waiting for a worker. Always queued on the
  // worker's context, never run here: the caller may be the main thread.
  void close_oldest_as_needed() {
    for (auto& entry : shown_) {
      if (closing_ >= pending_.size()) return;
      if (entry.closing) continue;
      entry.closing = true;
      ++closing_;
      post_close(entry.context, entry.waiter);
    }
  }

  std::mutex mutex_;
  std::size_t workers_ = 0;
  std::size_t closing_ = 0;
  std::deque<std::unique_ptr<Job>> pending_;
  std::list<Shown> shown_;
};

Workers& workers() {
  static Workers* instance = new Workers;  // lives as long as detached workers may
  return *instance;
}

void on_action_invoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer data) {
  Waiter& waiter = **static_cast<WaiterRef*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
  guint32 id = 0;
  const gchar* action = nullptr;
  g_variant_get(parameters, "(u&s)", &id, &action);
  if (id != waiter.id) return;
  if (g_strcmp0(action, server::kClickAction) == 0) {
    return waiter.finish(NotificationOutcome::clicked);
  }
  for (const std::string& key : waiter.action_keys) {
    if (key == action) {
      waiter.chosen = key;
      return waiter.finish(NotificationOutcome::action);
    }
  }
  waiter.finish(NotificationOutcome::dismissed);
}

void on_activation_token(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                         const gchar*, GVariant* parameters, gpointer data) {
  Waiter& waiter = **static_cast<WaiterRef*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
  guint32 id = 0;
  const gchar* token = nullptr;
  g_variant_get(parameters, "(u&s)", &id, &token);
  if (id == waiter.id && !waiter.answer) waiter.activation_token = token;
}

void on_notification_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar*, GVariant* parameters, gpointer data) {
  Waiter& waiter = **static_cast<WaiterRef*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
  guint32 id = 0;
  guint32 reason = 0;
  g_variant_get(parameters, "(uu)", &id, &reason);
  if (id == waiter.id) waiter.finish(NotificationOutcome::dismissed);
}

void on_server_vanished(GDBusConnection*, const gchar*, gpointer data) {
  (*static_cast<WaiterRef*>(data))->finish(NotificationOutcome::failed);
}

GVariantPtr call(GDBusConnection* bus, const char* method, GVariant* parameters) {
  const GVariantTypePtr reply = reply_type(notifications_interface(), method);
  ErrorSlot error;
  GVariantPtr answer(g_dbus_connection_call_sync(bus, server::kName, server::kPath,
                                                 server::kInterface, method, parameters,
                                                 reply.get(), G_DBUS_CALL_FLAGS_NONE, -1,
                                                 nullptr, error.out()));
  if (!answer) log::expected(std::string("notification: ") + method + ": " + error.message());
  return answer;
}

// What of the server's capabilities matters here. The default action is sent whether or not
// the server lists "actions": servers without it (python3-dbusmock's, some minimal ones)
// still report a click on the body as the default action.
struct Capabilities {
  bool markup = false;  // renders markup in the body
};

Capabilities capabilities_of(GVariant* reply) {
  Capabilities found;
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(as)", &iter);
  const gchar* capability = nullptr;
  while (g_variant_iter_loop(iter, "&s", &capability)) {
    if (bridge::kBodyMarkupCapability == capability) found.markup = true;
  }
  g_variant_iter_free(iter);
  return found;
}

// The image-data hint: width, height, rowstride, alpha, bits per sample, channels, pixels.
GVariant* image_data(const config::Icon& icon) {
  GVariant* pixels = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.rgba.data(),
                                               icon.rgba.size(), 1);
  return g_variant_new("(iiibii@ay)", int(icon.width), int(icon.height), int(icon.width * 4),
                       TRUE, 8, 4, pixels);
}

bool usable(const config::Icon& icon) {
  return icon.width > 0 && icon.height > 0 &&
         icon.rgba.size() == std::size_t(icon.width) * icon.height * 4;
}

GVariant* notify_parameters(const Job& job, const Capabilities& capabilities) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", server::kClickAction);
  g_variant_builder_add(&actions, "s", server::kClickLabel);
  for (const NotificationAction& action : job.handlers.actions) {
    g_variant_builder_add(&actions, "s", action.key.c_str());
    g_variant_builder_add(&actions, "s", action.label.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (job.sender && !job.sender->desktop_entry.empty()) {
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(job.sender->desktop_entry.c_str()));
  }
  // Every notification of the program asks for silence; the engine's own (a service worker's)
  // do not, which is how EngineNotifications tells them apart.
  g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  std::string icon_name;
  if (job.sender) {
    icon_name = job.sender->icon_name;
    if (icon_name.empty() && usable(job.sender->image)) {
      g_variant_builder_add(&hints, "{sv}", "image-data", image_data(job.sender->image));
    }
  }
  const std::string body = bridge::notification_body(job.body, capabilities.markup);
  const std::string app_name = job.sender ? job.sender->app_name : std::string();
  return g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, icon_name.c_str(), job.title.c_str(),
                       body.c_str(), &actions, &hints, -1);
}

// Shows the notification and waits for its answer on this thread's own context; `chosen`
// receives the key of the button chosen. The server's GetCapabilities and Notify are called
// synchronously here: this is the worker's own thread, never the main one.
NotificationOutcome show_and_wait(const Job& job, std::string& activation_token,
                                  std::string& chosen, std::unique_ptr<Job>& successor) {
  ThreadContext context;
  ErrorSlot error;
  const auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) {
    log::expected("notification: no session bus: " + error.message());
    return NotificationOutcome::failed;
  }

  const GVariantPtr capabilities_reply = call(bus.get(), "GetCapabilities", nullptr);
  if (!capabilities_reply) return NotificationOutcome::failed;
  const Capabilities capabilities = capabilities_of(capabilities_reply.get());

  auto waiter = std::make_shared<Waiter>();
  waiter->loop.reset(g_main_loop_new(context.get(), FALSE));
  for (const NotificationAction& action : job.handlers.actions) waiter->action_keys.push_back(action.key);
  // Subscribed before the notification exists, so no answer can be missed.
  const guint action_subscription = g_dbus_connection_signal_subscribe(
      bus.get(), server::kName, server::kInterface, "ActionInvoked", server::kPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_action_invoked, new_waiter_ref(waiter), free_waiter_ref);
  const guint closed_subscription = g_dbus_connection_signal_subscribe(
      bus.get(), server::kName, server::kInterface, "NotificationClosed", server::kPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_notification_closed, new_waiter_ref(waiter), free_waiter_ref);
  const guint token_subscription = g_dbus_connection_signal_subscribe(
      bus.get(), server::kName, server::kInterface, "ActivationToken", server::kPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_activation_token, new_waiter_ref(waiter), free_waiter_ref);

  guint watch = 0;
  const GVariantPtr id = call(bus.get(), "Notify", notify_parameters(job, capabilities));
  if (id) {
    g_variant_get(id.get(), "(u)", &waiter->id);
    waiter->bus = bus.get();
    // The answer never comes once the server is gone.
    watch = g_bus_watch_name_on_connection(bus.get(), server::kName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                           nullptr, on_server_vanished, new_waiter_ref(waiter),
                                           free_waiter_ref);
    const auto entry = workers().shown(context.get(), waiter);
    if (job.handlers.withdrawal) {
      job.handlers.withdrawal->shown([context = context.get(), waiter] { post_close(context, waiter); });
    }
    g_main_loop_run(waiter->loop.get());
    if (job.handlers.withdrawal) job.handlers.withdrawal->ended();
    successor = workers().answered(entry);
  }

  if (watch != 0) g_bus_unwatch_name(watch);
  g_dbus_connection_signal_unsubscribe(bus.get(), action_subscription);
  g_dbus_connection_signal_unsubscribe(bus.get(), closed_subscription);
  g_dbus_connection_signal_unsubscribe(bus.get(), token_subscription);
  context.drain();
  chosen = waiter->chosen;
  activation_token = waiter->activation_token;
  return id ? waiter->answer.value_or(NotificationOutcome::failed) : NotificationOutcome::failed;
}

// Shows one notification and waits for its answer; returns the pending notification this
// worker takes on next, when there is one.
std::unique_ptr<Job> run(const Job& job) {
  std::string activation_token;
  std::string chosen;
  std::unique_ptr<Job> successor;
  const NotificationOutcome outcome = show_and_wait(job, activation_token, chosen, successor);
  if (outcome == NotificationOutcome::clicked && job.handlers.on_click) {
    job.handlers.on_click(job.route, std::move(activation_token));
  }
  if (outcome == NotificationOutcome::action && job.handlers.on_action) {
    job.handlers.on_action(chosen);
  }
  if (job.handlers.on_end) job.handlers.on_end(outcome);
  return successor;
}

void* notification_worker(void* data) {
  pthread_setname_np(pthread_self(), kThreadName);
  std::unique_ptr<Job> job(static_cast<Job*>(data));
  while (job) {
    auto successor = run(*job);
    job = successor ? std::move(successor) : workers().next();
  }
  return nullptr;
}

// Set and used on the main thread; other threads only ask whether there is one.
std::atomic<AppNotifications*> app_route{nullptr};

Result<void> start_worker(std::unique_ptr<Job> job) {
  if (!workers().admit(job)) return {};  // a worker takes it once the oldest is closed

  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error == 0) {
    error = pthread_attr_setstacksize(&attributes, kStackSize);
    if (error == 0) error = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (error == 0) error = pthread_create(&thread, &attributes, notification_worker, job.get());
    pthread_attr_destroy(&attributes);
  }
  if (error != 0) {
    workers().withdraw();
    return Error{std::generic_category().message(error)};
  }
  job.release();  // the worker owns it now
  return {};
}

// On the main thread: to the desktop's application notifications while they are in use, else
// to a worker.
Result<void> send_or_start_worker(std::unique_ptr<Job> job) {
  AppNotifications* route = app_route.load();
  if (route && route->in_use()) {
    route->send(job->title, job->body, std::move(job->route), std::move(job->handlers),
                    job->sender.get());
    return {};
  }
  return start_worker(std::move(job));
}

}  // namespace

void route_notifications_to(AppNotifications* route) { app_route = route; }

std::size_t notification_workers() { return workers().count(); }

// The close is asked under the lock: once ended() has returned, the worker's context may go.
void NotificationWithdrawal::withdraw() {
  std::lock_guard lock(mutex_);
  withdrawn_ = true;
  if (close_) close_();
}

void NotificationWithdrawal::shown(std::function<void()> close) {
  std::lock_guard lock(mutex_);
  close_ = std::move(close);
  if (withdrawn_) close_();
}

void NotificationWithdrawal::ended() {
  std::lock_guard lock(mutex_);
  close_ = nullptr;
}

void set_notification_sender(NotificationSender sender) {
  auto shared = std::make_shared<const NotificationSender>(std::move(sender));
  std::lock_guard lock(sender_mutex);
  current_sender = std::move(shared);
}

Result<void> Notifier::notify(std::string title, std::string body,
                              std::optional<std::string> route) {
  NotificationHandlers handlers;
  handlers.on_click = [window = window_](std::optional<std::string> route,
                                         std::string activation_token) {
    run_on_main([window, route = std::move(route), token = std::move(activation_token)] {
      core::Window* w = window.get();
      if (!w) return;
      w->present_main_window(token);
      w->emit_event(std::string(bridge::kOpenRouteEvent),
                    bridge::to_json(bridge::OpenRoutePayload{route}));
    });
  };
  return spawn_notification(std::move(title), std::move(body), std::move(route),
                            std::move(handlers));
}

bool Notifier::show_web_notification(std::string title, std::string body,
                                     std::function<void()> clicked) {
  NotificationHandlers handlers;
  handlers.on_click = [window = window_, clicked = std::move(clicked)](
                           std::optional<std::string>, std::string activation_token) {
    run_on_main([window, clicked, token = std::move(activation_token)] {
      core::Window* w = window.get();
      if (!w) return;
      w->present_main_window(token);
      clicked();
    });
  };
  auto spawned = spawn_notification(std::move(title), std::move(body), std::nullopt,
                                    std::move(handlers));
  if (!spawned) log::unexpected("web notification not shown: " + spawned.error().message);
  return spawned.ok();
}

Result<void> spawn_notification(std::string title, std::string body,
                                std::optional<std::string> route, NotificationHandlers handlers) {
  auto job = std::make_unique<Job>(
      Job{std::move(title), std::move(body), std::move(route), std::move(handlers), sender()});
  if (app_route.load() == nullptr) return start_worker(std::move(job));
  if (on_main_thread()) return send_or_start_worker(std::move(job));
  // The route is decided where it lives; a worker that cannot start then is only logged.
  run_on_main([job = std::shared_ptr<Job>(std::move(job))]() mutable {
    auto started = send_or_start_worker(std::make_unique<Job>(std::move(*job)));
    if (!started) log::unexpected("notification not shown: " + started.error().message);
  });
  return {};
}

}  // namespace brenvale::platform::gtk
