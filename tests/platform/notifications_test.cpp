/*
 * Drives the notification code against a mock server in a separate process and checks what it
 * sends, how each worker ends and what a click does. A typical test starts NotificationServer,
 * spawns a notification with a Recorder's handlers, waits until the mock has logged the Notify
 * call, has the mock emit a signal for the id, and waits for the worker's end. Ids restart at 1
 * with each server, so tests name them by the order shown. Handlers run on worker threads, so the
 * Recorder locks its lists; the Notifier tests follow clicks to a window on the main thread
 * instead.
 */
#include "platform/gtk/notifications/notifications.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bus_test_support.h"
#include "failing_calls.h"

namespace brenvale::platform::gtk {
namespace {

using testing_support::adopt;
using testing_support::call;
using testing_support::ErrorSlot;
using testing_support::GObjectPtr;
using testing_support::GVariantPtr;
using testing_support::spin_until;

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kMock = "org.freedesktop.DBus.Mock";

GDBusConnection* session_bus() {
  static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return bus;
}

// A call that fails counts as no owner, so a wait for the name to go ends then too.
bool name_has_owner(const char* name) {
  const auto result = call(session_bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                           "(b)");
  gboolean owned = FALSE;
  if (result.reply) g_variant_get(result.reply.get(), "(b)", &owned);
  return owned;
}

// python3-dbusmock's notification server, a separate process on the test bus.
class NotificationServer {
 public:
  // `capabilities`: space-separated; nullopt for the template's own list (with body-markup).
  explicit NotificationServer(std::optional<std::string> capabilities = std::nullopt) {
    const char* python = g_file_test("/usr/bin/python3", G_FILE_TEST_IS_EXECUTABLE)
                             ? "/usr/bin/python3" : "python3";
    // The template reads its parameters as JSON: "body actions" becomes {"capabilities": "body
    // actions"}. Nothing is escaped, so the list must hold no quotes or backslashes.
    const std::string parameters =
        capabilities ? "{\"capabilities\": \"" + *capabilities + "\"}" : "{}";
    const char* argv[] = {python, "-m", "dbusmock", "--template", "notification_daemon",
                          "-p", parameters.c_str(), nullptr};
    ErrorSlot error;
    process_ = adopt(g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, error.out()));
    EXPECT_TRUE(process_) << error.message();
    // The process exists before it has taken its bus name, and a Notify sent in between would find
    // no server.
    EXPECT_TRUE(spin_until([] { return name_has_owner(kName); })) << "the server did not start";
  }
  ~NotificationServer() { stop(); }

  void stop() {
    if (!process_) return;
    g_subprocess_force_exit(process_.get());
    g_subprocess_wait(process_.get(), nullptr, nullptr);
    process_.reset();
    // The bus frees the name once it sees the connection drop. Waiting keeps the next test from
    // meeting this server's name, which would end its own wait for a start too early.
    spin_until([] { return !name_has_owner(kName); });
  }

  // The arguments of every Notify call so far, each an array of variants.
  std::vector<GVariantPtr> notify_calls() { return method_calls("Notify"); }

  // The ids this program asked the server to close, in the order asked.
  std::vector<guint32> closed_by_call() {
    std::vector<guint32> ids;
    for (const auto& args : method_calls("CloseNotification")) {
      // The mock logs arguments as an array of variants, so each takes two steps: the element,
      // then the value boxed in it.
      const GVariantPtr boxed(g_variant_get_child_value(args.get(), 0));
      const GVariantPtr id(g_variant_get_variant(boxed.get()));
      ids.push_back(g_variant_is_of_type(id.get(), G_VARIANT_TYPE_UINT32)
                        ? g_variant_get_uint32(id.get())
                        : guint32(g_variant_get_int32(id.get())));
    }
    return ids;
  }

  // Asks the mock for its log of one method, as pairs of time and arguments, and keeps the
  // arguments. An empty list stands for a failed call as well as for no calls, so callers that
  // poll simply ask again.
  std::vector<GVariantPtr> method_calls(const char* method) {
    const auto result = call(session_bus(), kName, kPath, kMock, "GetMethodCalls",
                             g_variant_new("(s)", method), "(a(tav))");
    std::vector<GVariantPtr> calls;
    if (!result.reply) return calls;
    GVariantIter* iter = nullptr;
    g_variant_get(result.reply.get(), "(a(tav))", &iter);
    guint64 time = 0;
    // g_variant_iter_next hands over a new reference each round, unlike g_variant_iter_loop, and
    // the GVariantPtr made from it takes it.
    GVariant* args = nullptr;
    while (g_variant_iter_next(iter, "(t@av)", &time, &args)) calls.emplace_back(args);
    g_variant_iter_free(iter);
    return calls;
  }

  // Polls the log until it holds `count` calls. When the wait runs out it returns what there is,
  // so a test asserts the size before it indexes. Tests also use it to fix ids, by letting one
  // notification be shown before the next is spawned.
  std::vector<GVariantPtr> wait_for_notify_calls(std::size_t count) {
    std::vector<GVariantPtr> calls;
    spin_until([&] { return (calls = notify_calls()).size() >= count; });
    return calls;
  }

  // The mock emits whatever it is told, for ids it never gave out too, which lets tests play
  // answers to other programs' notifications.
  void action_invoked(guint32 id, const char* action) {
    emit("ActionInvoked", "us", {g_variant_new_uint32(id), g_variant_new_string(action)});
  }
  void activation_token(guint32 id, const char* token) {
    emit("ActivationToken", "us", {g_variant_new_uint32(id), g_variant_new_string(token)});
  }
  void closed(guint32 id, guint32 reason) {
    emit("NotificationClosed", "uu", {g_variant_new_uint32(id), g_variant_new_uint32(reason)});
  }

 private:
  // Has the mock emit the signal, so that it comes from the owner of the server's name. The values
  // are floating and the builder takes them over; `signature` must name their types in order.
  void emit(const char* signal, const char* signature, std::initializer_list<GVariant*> args) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
    for (GVariant* arg : args) g_variant_builder_add(&builder, "v", arg);
    const auto result = call(session_bus(), kName, kPath, kMock, "EmitSignal",
                             g_variant_new("(sssav)", "", signal, signature, &builder));
    EXPECT_TRUE(result.reply) << result.error;
  }

  GObjectPtr<GSubprocess> process_;
};

// What the workers report, from their own threads.
class Recorder {
 public:
  // The lambdas hold a raw `this`, so a test waits for its workers to end before the Recorder goes
  // out of scope. Click details are gathered on the calling thread before the lock is taken; the
  // handlers left empty can be filled in by the test.
  NotificationHandlers handlers() {
    return {[this](std::optional<std::string> route, std::string activation_token) {
              // A thread name is at most 15 characters and a NUL, and "brenvale-notify" uses all
              // 15.
              char name[16] = {};
              pthread_getname_np(pthread_self(), name, sizeof name);
              pthread_attr_t attributes;
              std::size_t stack = 0;
              if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
                pthread_attr_getstacksize(&attributes, &stack);
                pthread_attr_destroy(&attributes);
              }
              std::lock_guard lock(mutex_);
              clicks_.push_back(std::move(route));
              tokens_.push_back(std::move(activation_token));
              thread_names_.push_back(name);
              stack_sizes_.push_back(stack);
            },
            [this](NotificationOutcome outcome) {
              // Notified while locked: the waiting test may destroy the Recorder once it has the
              // mutex, so changed_ must not be touched after the unlock.
              std::lock_guard lock(mutex_);
              outcomes_.push_back(outcome);
              changed_.notify_all();
            },
            {},
            {},
            {}};
  }

  // The outcomes once `count` workers have ended.
  std::vector<NotificationOutcome> wait_for_ends(std::size_t count) {
    // Blocks without running the main context, unlike spin_until, so a worker has to finish
    // without it. After 20 seconds it returns what there is, and it is for the test to compare.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return outcomes_.size() >= count; });
    return outcomes_;
  }
  std::vector<std::optional<std::string>> clicks() {
    std::lock_guard lock(mutex_);
    return clicks_;
  }
  std::vector<std::string> tokens() {
    std::lock_guard lock(mutex_);
    return tokens_;
  }
  std::vector<std::string> thread_names() {
    std::lock_guard lock(mutex_);
    return thread_names_;
  }
  std::vector<std::size_t> stack_sizes() {
    std::lock_guard lock(mutex_);
    return stack_sizes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<std::string>> clicks_;
  std::vector<std::string> tokens_;
  std::vector<NotificationOutcome> outcomes_;
  std::vector<std::string> thread_names_;
  std::vector<std::size_t> stack_sizes_;
};

// A value of another type becomes a text that the comparison then shows, where the GLib getter
// would complain and return null.
std::string string_arg(GVariant* args, std::size_t index) {
  const GVariantPtr boxed(g_variant_get_child_value(args, index));
  const GVariantPtr value(g_variant_get_variant(boxed.get()));
  return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)
             ? g_variant_get_string(value.get(), nullptr) : "(not a string)";
}

GVariantPtr arg(GVariant* args, std::size_t index) {
  const GVariantPtr boxed(g_variant_get_child_value(args, index));
  return GVariantPtr(g_variant_get_variant(boxed.get()));
}

// A 2 × 1 picture: one opaque red pixel, one half-transparent blue one.
config::Icon two_pixels() { return {2, 1, {255, 0, 0, 255, 0, 0, 255, 128}}; }

TEST(Notifications, ShowsOneSilentNotificationWithTitleAndBody) {
  set_notification_sender({"Brenvale", "com.brenvale.desktop", "com.brenvale.desktop", two_pixels()});
  NotificationServer server;
  Recorder recorder;
  ASSERT_TRUE(spawn_notification("New mail", "From Ana", "/mail/7", recorder.handlers()).ok());

  const auto calls = server.wait_for_notify_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  // Positions in Notify: 0 program name, 1 id to replace, 2 icon, 3 title, 4 body, 5 actions, 6
  // hints, 7 time to show.
  GVariant* args = calls[0].get();
  EXPECT_EQ(string_arg(args, 0), "Brenvale");
  EXPECT_EQ(g_variant_get_uint32(arg(args, 1).get()), 0u) << "replaces no earlier notification";
  EXPECT_EQ(string_arg(args, 2), "com.brenvale.desktop") << "the installed icon, by name";
  EXPECT_EQ(string_arg(args, 3), "New mail");
  EXPECT_EQ(string_arg(args, 4), "From Ana");
  // A server that draws the default action as a button shows its label.
  EXPECT_EQ(testing_support::print(arg(args, 5).get()), "['default', 'Open']");
  const GVariantPtr hints = arg(args, 6);
  EXPECT_FALSE(g_variant_lookup_value(hints.get(), "image-data", nullptr))
      << "no picture beside an installed icon";
  gboolean suppress_sound = FALSE;
  EXPECT_TRUE(g_variant_lookup(hints.get(), "suppress-sound", "b", &suppress_sound));
  EXPECT_TRUE(suppress_sound);
  const char* desktop_entry = nullptr;
  EXPECT_TRUE(g_variant_lookup(hints.get(), "desktop-entry", "&s", &desktop_entry));
  EXPECT_STREQ(desktop_entry, "com.brenvale.desktop");
  // -1 leaves the display time to the server.
  EXPECT_EQ(g_variant_get_int32(arg(args, 7).get()), -1);

  server.closed(1, 2);
  EXPECT_EQ(recorder.wait_for_ends(1), std::vector{NotificationOutcome::dismissed});
  EXPECT_TRUE(server.notify_calls().size() == 1) << "exactly one Notify call";
}

TEST(Notifications, WithoutAnInstalledIconTheBuiltInPictureGoesAlong) {
  set_notification_sender({"Brenvale", "com.brenvale.desktop", "", two_pixels()});
  NotificationServer server;
  Recorder recorder;
  ASSERT_TRUE(spawn_notification("New mail", "", std::nullopt, recorder.handlers()).ok());
  const auto calls = server.wait_for_notify_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(string_arg(calls[0].get(), 2), "");
  const GVariantPtr hints = arg(calls[0].get(), 6);
  // Two pixels of four bytes give a rowstride of 8, and the alpha of 128 prints as 0x80.
  const GVariantPtr image(g_variant_lookup_value(hints.get(), "image-data", nullptr));
  ASSERT_TRUE(image);
  // width, height, rowstride, has alpha, bits per sample, channels, RGBA bytes
  EXPECT_EQ(testing_support::print(image.get()),
            "(2, 1, 8, true, 8, 4, [byte 0xff, 0x00, 0x00, 0xff, 0x00, 0x00, 0xff, 0x80])");
  server.closed(1, 2);
  recorder.wait_for_ends(1);
}

// python3-dbusmock's server, like some minimal ones, does not list "actions" and still reports
// a click on the body as the default action.
TEST(Notifications, AServerThatListsNoActionsStillGetsTheClick) {
  NotificationServer server("body");
  Recorder recorder;
  ASSERT_TRUE(spawn_notification("New mail", "", "/mail/1", recorder.handlers()).ok());
  const auto calls = server.wait_for_notify_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(testing_support::print(arg(calls[0].get(), 5).get()), "['default', 'Open']");
  server.action_invoked(1, "default");
  EXPECT_EQ(recorder.wait_for_ends(1), std::vector{NotificationOutcome::clicked});
  EXPECT_EQ(recorder.clicks(), (std::vector<std::optional<std::string>>{"/mail/1"}));
}

// Servers that lend the focus send ActivationToken just before ActionInvoked; the click
// carries it to the window. Tokens of other notifications, or sent once the answer is in,
// are not ours.
TEST(Notifications, AClickCarriesTheTokenTheServerLentForIt) {
  NotificationServer server;
  Recorder recorder;
  ASSERT_TRUE(spawn_notification("Mail", "one", "/mail/1", recorder.handlers()).ok());
  // The workers run side by side, so the first has to be shown before the second is spawned for
  // the ids to be 1 and 2.
  server.wait_for_notify_calls(1);
  ASSERT_TRUE(spawn_notification("Chat", "two", "/chat/2", recorder.handlers()).ok());
  server.wait_for_notify_calls(2);

  server.activation_token(7, "someone-elses");
  server.activation_token(2, "token-for-two");
  server.action_invoked(2, "default");
  recorder.wait_for_ends(1);
  server.action_invoked(1, "default");  // no token for this one
  recorder.wait_for_ends(2);

  EXPECT_EQ(recorder.clicks(), (std::vector<std::optional<std::string>>{
                                   std::string("/chat/2"), std::string("/mail/1")}));
  // The empty second token shows that the first worker ignored the ones sent for ids 7 and 2.
  EXPECT_EQ(recorder.tokens(), (std::vector<std::string>{"token-for-two", ""}));
}

TEST(Notifications, ClicksOpenEachNotificationsOwnRoute) {
  NotificationServer server;
  Recorder recorder;
  ASSERT_TRUE(spawn_notification("Mail", "one", "/mail/1", recorder.handlers()).ok());
  server.wait_for_notify_calls(1);
  ASSERT_TRUE(spawn_notification("Chat", "two", std::nullopt, recorder.handlers()).ok());
  server.wait_for_notify_calls(2);

  // Answered in reverse, so an answer matched by age instead of id would give the wrong route.
  server.action_invoked(2, "default");
  recorder.wait_for_ends(1);
  server.action_invoked(1, "default");
  const auto outcomes = recorder.wait_for_ends(2);

  EXPECT_EQ(outcomes, (std::vector{NotificationOutcome::clicked, NotificationOutcome::clicked}));
  EXPECT_EQ(recorder.clicks(),
            (std::vector<std::optional<std::string>>{std::nullopt, std::string("/mail/1")}));
  EXPECT_EQ(recorder.thread_names(), (std::vector<std::string>{"brenvale-notify", "brenvale-notify"}));
  // 262144 bytes are 256 KiB, read from the running threads rather than from what was asked for.
  EXPECT_EQ(recorder.stack_sizes(), (std::vector<std::size_t>{262144, 262144}));
}

// What clicks asked of a main window, on the main thread.
class RecordingWindow final : public core::Window {
 public:
  // The list belongs to the test and outlives the window, so it can be read after the window is
  // destroyed. Calls are expected on the main thread, so it has no lock.
  explicit RecordingWindow(std::vector<std::string>& calls) : calls_(calls) {}
  void show_main_window() override { calls_.push_back("show"); }
  void request_attention(bool) override { calls_.push_back("attention"); }
  void eval_script(std::string) override { calls_.push_back("eval"); }
  void emit_event(std::string event, std::string payload) override {
    calls_.push_back("emit " + event + " " + payload);
  }
  void exit(int) override { calls_.push_back("exit"); }

 private:
  std::vector<std::string>& calls_;
};

TEST(Notifier, AClickShowsTheWindowAndOpensTheRoute) {
  // The worker hands the click over to the thread marked here, so it is marked before anything is
  // spawned.
  mark_main_thread();
  NotificationServer server;
  std::vector<std::string> calls;
  RecordingWindow window(calls);
  const MainThreadHandle<core::Window> handle(window);
  Notifier notifier(handle);
  ASSERT_TRUE(notifier.notify("Mail", "one", "/mail/1").ok());
  server.wait_for_notify_calls(1);
  server.action_invoked(1, "default");
  // EXPECT rather than ASSERT, so that a failure still reaches the release of the handle below.
  EXPECT_TRUE(spin_until([&] { return calls.size() >= 2; }));
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "show", R"(emit desktop://open-route {"route":"/mail/1"})"}));
  handle.release();
}

// The application (and its window) live on the stack of the program's run; a notification
// can outlast them and be clicked once they are gone.
TEST(Notifier, AClickAfterTheWindowHasGoneReachesNothing) {
  mark_main_thread();
  NotificationServer server;
  std::vector<std::string> gone_calls;
  auto gone = std::make_unique<RecordingWindow>(gone_calls);
  const MainThreadHandle<core::Window> gone_handle(*gone);
  ASSERT_TRUE(Notifier(gone_handle).notify("Mail", "one", "/mail/1").ok());
  server.wait_for_notify_calls(1);
  // The handle lets go first, then the window is destroyed, while the worker still waits for its
  // answer.
  gone_handle.release();
  gone.reset();
  server.action_invoked(1, "default");

  // A later notification of a window that is there, clicked after the first: once its click
  // has arrived, the first one's has long been handled.
  std::vector<std::string> live_calls;
  RecordingWindow live(live_calls);
  const MainThreadHandle<core::Window> live_handle(live);
  ASSERT_TRUE(Notifier(live_handle).notify("Chat", "two", std::nullopt).ok());
  // The mock's log still holds the first call, so the second one makes two and its id is 2.
  server.wait_for_notify_calls(2);
  server.action_invoked(2, "default");
  EXPECT_TRUE(spin_until([&] { return live_calls.size() >= 2; }));
  // Work still queued for the first click would run here, before the check.
  testing_support::settle();
  EXPECT_TRUE(gone_calls.empty()) << "a click reached a window that was gone";
  live_handle.release();
}

struct AnswerCase {
  const char* name;
  const char* signal;  // "ActionInvoked" or "NotificationClosed"
  const char* action;  // for ActionInvoked
  guint32 reason;      // for NotificationClosed
};

class OtherAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(OtherAnswers, EndTheWorkerWithoutAClick) {
  NotificationServer server;
  Recorder recorder;
  ASSERT_TRUE(spawn_notification("Call", "Missed", "/calls", recorder.handlers()).ok());
  server.wait_for_notify_calls(1);
  // Sent first, since a worker that took it for its own would end as clicked and fail the test.
  server.action_invoked(99, "default");  // someone else's notification: not ours to answer
  if (std::string_view(GetParam().signal) == "ActionInvoked") {
    server.action_invoked(1, GetParam().action);
  } else {
    server.closed(1, GetParam().reason);
  }
  EXPECT_EQ(recorder.wait_for_ends(1), std::vector{NotificationOutcome::dismissed});
  EXPECT_TRUE(recorder.clicks().empty());
}

// Closing reasons 1, 2 and 3 all count as dismissed, and so does an action key that was never
// offered.
INSTANTIATE_TEST_SUITE_P(Answers, OtherAnswers,
                         testing::Values(AnswerCase{"expired", "NotificationClosed", "", 1},
                                         AnswerCase{"dismissed", "NotificationClosed", "", 2},
                                         AnswerCase{"closed_by_call", "NotificationClosed", "", 3},
                                         AnswerCase{"other_action", "ActionInvoked", "reply", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Notifications, ButtonsAreOfferedAndReportTheirKey) {
  NotificationServer server;
  Recorder recorder;
  NotificationHandlers handlers = recorder.handlers();
  handlers.actions = {{"open", "Open"}, {"show-in-folder", "Show in folder"}};
  std::mutex mutex;
  std::vector<std::string> chosen;
  // Runs on the worker's thread, hence the mutex; the captured locals outlive the worker, whose
  // end is awaited below.
  handlers.on_action = [&](const std::string& key) {
    std::lock_guard lock(mutex);
    chosen.push_back(key);
  };
  ASSERT_TRUE(spawn_notification("Download complete", "report.pdf", std::nullopt, handlers).ok());
  const auto calls = server.wait_for_notify_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  // The default pair comes first and the test's pairs follow, flattened to key, label, key, label.
  EXPECT_EQ(testing_support::print(arg(calls[0].get(), 5).get()),
            "['default', 'Open', 'open', 'Open', 'show-in-folder', 'Show in folder']");

  server.action_invoked(1, "show-in-folder");
  // The test counts on the key being reported before the end, so that `chosen` is filled once this
  // returns.
  EXPECT_EQ(recorder.wait_for_ends(1), std::vector{NotificationOutcome::action});
  std::lock_guard lock(mutex);
  EXPECT_EQ(chosen, std::vector<std::string>{"show-in-folder"});
  EXPECT_TRUE(recorder.clicks().empty());
}

// The worker's thread cannot be set up: the call says so, and nothing waits.
TEST(Notifications, AWorkerThatCannotStartIsAnErrorAndLeavesNoWorker) {
  Recorder recorder;
  testing_support::fail_next_pthread_attr_init(ENOMEM);
  const auto spawned = spawn_notification("Mail", "one", std::nullopt, recorder.handlers());
  ASSERT_FALSE(spawned.ok());
  EXPECT_EQ(spawned.error().message, std::strerror(ENOMEM));
  // A place counted for the worker has to be given back on failure, or the bound would shrink with
  // each one.
  EXPECT_EQ(notification_workers(), 0u);
}

TEST(Notifications, WithoutAServerTheWorkerEndsQuietly) {
  // The result depends on no server running, so one left over from another test is caught here.
  ASSERT_FALSE(name_has_owner(kName));
  Recorder recorder;
  ASSERT_TRUE(spawn_notification("Hello", "", std::nullopt, recorder.handlers()).ok());
  EXPECT_EQ(recorder.wait_for_ends(1), std::vector{NotificationOutcome::failed});
  EXPECT_TRUE(recorder.clicks().empty());
}

TEST(Notifications, ServerGoingAwayEndsTheWorker) {
  NotificationServer server;
  Recorder recorder;
  ASSERT_TRUE(spawn_notification("Hello", "", std::nullopt, recorder.handlers()).ok());
  server.wait_for_notify_calls(1);
  // A killed server sends no NotificationClosed, so the worker has to notice its absence some
  // other way.
  server.stop();
  EXPECT_EQ(recorder.wait_for_ends(1), std::vector{NotificationOutcome::failed});
  EXPECT_TRUE(recorder.clicks().empty());
}

// The threads named "brenvale-notify" in this process now.
std::size_t notify_threads() {
  // The text of comm ends in a newline, hence the comparison by prefix. A thread that ends between
  // the listing and the read gives no text and is not counted; a folder that cannot be opened
  // gives 0.
  std::size_t count = 0;
  GDir* tasks = g_dir_open("/proc/self/task", 0, nullptr);
  if (!tasks) return 0;
  while (const gchar* task = g_dir_read_name(tasks)) {
    gchar* comm = nullptr;
    const std::string path = std::string("/proc/self/task/") + task + "/comm";
    if (g_file_get_contents(path.c_str(), &comm, nullptr, nullptr)) {
      if (g_str_has_prefix(comm, "brenvale-notify")) ++count;
      g_free(comm);
    }
  }
  g_dir_close(tasks);
  return count;
}

// A server that never closes a notification by itself: past the bound, the oldest shown ones
// are closed through it so their workers end, and every notification is still shown.
TEST(Notifications, BeyondTheBoundTheOldestAreClosedThroughTheServer) {
  constexpr std::size_t kBeyond = 16;
  constexpr std::size_t kTotal = kMaxWaitingNotifications + kBeyond;
  NotificationServer server;
  Recorder recorder;
  // These are not shown in a fixed order, but the wait below lets the whole batch have ids 1 to
  // kMaxWaitingNotifications before a newer one is spawned.
  for (std::size_t i = 0; i < kMaxWaitingNotifications; ++i) {
    ASSERT_TRUE(spawn_notification("Old " + std::to_string(i), "", std::nullopt,
                                   recorder.handlers()).ok());
  }
  ASSERT_EQ(server.wait_for_notify_calls(kMaxWaitingNotifications).size(),
            kMaxWaitingNotifications);
  // Threads are counted beside the program's own number of workers, and the highest count seen is
  // checked near the end, so a thread that lives on after its worker is written off can show up.
  std::size_t most_threads = notify_threads();
  for (std::size_t i = 0; i < kBeyond; ++i) {
    ASSERT_TRUE(spawn_notification("New " + std::to_string(i), "", std::nullopt,
                                   recorder.handlers()).ok());
    EXPECT_LE(notification_workers(), kMaxWaitingNotifications);
    most_threads = std::max(most_threads, notify_threads());
  }

  // The oldest ones made room, each closed by the program, as dismissed.
  const auto ends = recorder.wait_for_ends(kBeyond);
  EXPECT_EQ(ends, std::vector(kBeyond, NotificationOutcome::dismissed));
  const auto calls = server.wait_for_notify_calls(kTotal);
  ASSERT_EQ(calls.size(), kTotal) << "every notification is shown, the newest too";
  std::vector<std::string> titles;
  // Looked up by title, as the newer workers may reach the server in any order.
  for (const auto& call : calls) titles.push_back(string_arg(call.get(), 3));
  for (std::size_t i = 0; i < kBeyond; ++i) {
    EXPECT_NE(std::find(titles.begin(), titles.end(), "New " + std::to_string(i)), titles.end());
  }
  auto closed = server.closed_by_call();
  // Sorted so that duplicates are neighbours, and for the binary search further down.
  std::sort(closed.begin(), closed.end());
  EXPECT_EQ(closed.size(), kBeyond);
  EXPECT_EQ(std::adjacent_find(closed.begin(), closed.end()), closed.end()) << "each once";
  for (guint32 id : closed) {
    // Ids count from 1 in the order shown: only the first batch is old enough to be closed.
    EXPECT_LE(id, kMaxWaitingNotifications) << "a newer notification was closed";
  }
  // Polled, since a worker that has reported its end may still be counted for a moment.
  EXPECT_TRUE(spin_until([] { return notification_workers() == kMaxWaitingNotifications; }));
  most_threads = std::max(most_threads, notify_threads());
  EXPECT_LE(most_threads, kMaxWaitingNotifications);
  EXPECT_TRUE(recorder.clicks().empty());

  // The rest still wait for the user, and end when the server closes them.
  for (guint32 id = 1; id <= kTotal; ++id) {
    // Skips the 16 closed above, which leaves kMaxWaitingNotifications to end here.
    if (!std::binary_search(closed.begin(), closed.end(), id)) server.closed(id, 2);
  }
  EXPECT_EQ(recorder.wait_for_ends(kTotal).size(), kTotal);
  EXPECT_TRUE(spin_until([] { return notification_workers() == 0 && notify_threads() == 0; }));
}

struct MarkupCase {
  const char* name;
  std::optional<std::string> capabilities;
  std::string body;
  std::string sent;
};

class BodyAsPlainText : public testing::TestWithParam<MarkupCase> {};

// The server's capability list decides: with body-markup the body is escaped, without it the text
// goes as it is, or the user would read the escapes.
TEST_P(BodyAsPlainText, IsEscapedWhereTheServerRendersMarkup) {
  NotificationServer server(GetParam().capabilities);
  Recorder recorder;
  ASSERT_TRUE(spawn_notification("Title <b>", GetParam().body, std::nullopt, recorder.handlers()).ok());
  const auto calls = server.wait_for_notify_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(string_arg(calls[0].get(), 4), GetParam().sent);
  EXPECT_EQ(string_arg(calls[0].get(), 3), "Title <b>") << "the summary is never markup";
  server.closed(1, 2);
  recorder.wait_for_ends(1);
}

// Ampersands and angle brackets are escaped and double quotes are left alone: "a < b" reaches a
// markup server with the bracket as an entity. The nullopt case covers the template's own list,
// which includes body-markup.
INSTANTIATE_TEST_SUITE_P(
    Servers, BodyAsPlainText,
    testing::Values(
        MarkupCase{"markup_server", "body body-markup actions",
                   "<a href=\"https://x\">R&D</a> <img src=x>", "&lt;a href=\"https://x\"&gt;R&amp;D&lt;/a&gt; &lt;img src=x&gt;"},
        MarkupCase{"template_defaults_render_markup", std::nullopt, "a < b", "a &lt; b"},
        MarkupCase{"plain_server", "body actions", "<b>R&D</b>", "<b>R&D</b>"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenvale::platform::gtk
