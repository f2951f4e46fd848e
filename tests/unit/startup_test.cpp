/*
 * Runs the whole start-up against a platform that only records, then compares the recorded calls
 * with the expected order. start() hands the arguments, a configuration factory and that platform
 * to run_startup; the window, tray and notification sender are created in the ready callback, from
 * inside run. A test presets results on the platform before the start, and can call the stored
 * second_launch callback to play another launch. The remaining tests cover the helpers for flags,
 * activation tokens, startup ids and threads with a given stack.
 */
#include "core/start/startup.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace brenvale::core {
namespace {

struct FlagCase {
  const char* name;
  std::vector<std::string> args;
  bool minimized;
};

class MinimizedFlag : public testing::TestWithParam<FlagCase> {};

TEST_P(MinimizedFlag, MatchesOnlyTheExactArgument) {
  EXPECT_EQ(has_minimized_flag(GetParam().args), GetParam().minimized);
}

// All arguments are searched, the program path included, and only the exact bytes count. Text that
// is not valid UTF-8 neither matches nor stops the search.
INSTANTIATE_TEST_SUITE_P(
    Cases, MinimizedFlag,
    testing::Values(
        FlagCase{"alone", {"/usr/bin/brenvale-desktop", "--minimized"}, true},
        FlagCase{"among_others", {"prog", "--verbose", "--minimized", "x"}, true},
        FlagCase{"as_program_path", {"--minimized"}, true},
        FlagCase{"absent", {"prog"}, false},
        FlagCase{"with_value", {"prog", "--minimized=true"}, false},
        FlagCase{"single_dash", {"prog", "-minimized"}, false},
        FlagCase{"other_case", {"prog", "--Minimized"}, false},
        FlagCase{"trailing_blank", {"prog", "--minimized "}, false},
        FlagCase{"invalid_text_beside", {"prog", "\xFF\xFE", "--minimized"}, true},
        FlagCase{"no_arguments", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Records what start-up asks of the platform, in order.
class RecordingPlatform : public StartupPlatform {
 public:
  // The defaults let every step succeed whose result start-up heeds; a test changes only the one
  // it is about.
  GuardOutcome guard = GuardOutcome::kListening;
  Result<void> build_result = {};
  Result<void> window_result = {};
  Result<void> tray_result = {};
  std::vector<std::string> calls;
  std::string handover;
  std::function<void(const HandOver&)> second_launch;
  // Negative means that quit was never called.
  int quit_status = -1;

  GuardOutcome start_single_instance_guard(std::string_view identifier,
                                           const std::string& message,
                                           std::function<void(const HandOver&)> cb) override {
    calls.push_back("guard " + std::string(identifier));
    // Kept out of calls because the message holds zero bytes and has its own checks.
    handover = message;
    // Tests call this after run_startup has returned and the configuration held by start() is
    // gone, so the callback must not refer to either. The platform has to outlive it.
    second_launch = std::move(cb);
    return guard;
  }
  void prepare_autostart(const config::Configuration& config) override {
    calls.push_back("autostart " + config.product_name);
  }
  void load_window_state(const config::Configuration& config) override {
    calls.push_back("window-state " + config.identifier);
  }
  void prepare_notifications(const config::Configuration& config) override {
    calls.push_back("notifications " + config.identifier);
  }
  // Runs inside build, when the guard already listens but no window exists yet.
  std::function<void()> while_building;  // what happens meanwhile, e.g. a second launch
  Result<void> build(const config::Materialised&) override {
    calls.push_back("build");
    if (while_building) while_building();
    return build_result;
  }
  // Stands in for an event loop: ready runs at once and on the same thread, then the loop ends. A
  // quit made during ready has stored its status by then and becomes the return value; otherwise
  // the result is kExitOk.
  int run(std::function<void()> ready) override {
    calls.push_back("run");
    ready();
    return quit_status < 0 ? kExitOk : quit_status;
  }
  void quit(int status) override {
    calls.push_back("quit " + std::to_string(status));
    quit_status = status;
  }
  bool window_exists = false;
  Result<void> create_main_window(const config::WindowEntry& entry) override {
    calls.push_back("window " + entry.label);
    // Stays false after a failed creation, so a later show would be recorded as having no window.
    window_exists = window_result.ok();
    return window_result;
  }
  Result<void> create_tray() override {
    calls.push_back("tray");
    return tray_result;
  }
  Result<void> register_notification_sender(std::string_view identifier) override {
    calls.push_back("sender " + std::string(identifier));
    return Error{"already registered"};  // the outcome is ignored
  }
  // As the real window: a show before the window exists has nothing to show.
  void show_main_window() override {
    calls.push_back(window_exists ? "show" : "show, no window yet");
  }
  void present_main_window(std::string activation_token) override {
    // Without a token the call counts as a plain show, so the records tell apart whether a token
    // arrived.
    if (activation_token.empty()) return show_main_window();
    calls.push_back("show with token " + activation_token);
  }
  void keep_main_window_hidden() override { calls.push_back("keep hidden"); }
};

// Returns a factory, not a configuration, because run_startup decides when to create it and must
// cope when that fails. The label is captured by value since the factory outlives this call. The
// object is filled while it can still be changed and then handed over as const.
Materialiser configuration_with(std::string window_label) {
  return [window_label] {
    auto m = std::make_unique<config::Materialised>();
    m->config.identifier = "com.brenvale.desktop";
    m->config.product_name = "Brenvale";
    config::WindowEntry entry;
    entry.label = window_label;
    m->config.windows.push_back(entry);
    return std::unique_ptr<const config::Materialised>(std::move(m));
  };
}

struct Outcome {
  int status;
  std::string err;
};

// Errors go to a string stream so that tests can compare the exact message. The configuration
// lives in keep, which outlasts run_startup but ends with this function.
Outcome start(RecordingPlatform& platform, std::vector<std::string> args,
          Materialiser materialise = configuration_with("main"), std::string token = {}) {
  std::ostringstream err;
  std::unique_ptr<const config::Materialised> keep;
  int status = run_startup(StartupInput{std::move(args), "/home/ana", std::move(token)},
                           platform, materialise, err, keep);
  return {status, err.str()};
}

// Stops one step short: the last call is either "show" or "keep hidden", and each test adds the
// one it expects.
const std::vector<std::string> kFullStart = {
    "guard com.brenvale.desktop", "autostart Brenvale", "window-state com.brenvale.desktop",
    "notifications com.brenvale.desktop", "build", "run", "window main", "tray",
    "sender com.brenvale.desktop"};
// A start with --minimized ends by keeping the window hidden.
std::vector<std::string> full_hidden_start() {
  auto calls = kFullStart;
  calls.push_back("keep hidden");
  return calls;
}

TEST(Startup, RunsTheStepsInTheFixedOrderAndShowsTheWindow) {
  RecordingPlatform platform;
  Outcome run = start(platform, {"prog"});
  auto expected = kFullStart;
  expected.push_back("show");
  EXPECT_EQ(platform.calls, expected);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

TEST(Startup, MinimizedLeavesTheWindowHidden) {
  RecordingPlatform platform;
  Outcome run = start(platform, {"prog", "--minimized"});
  EXPECT_EQ(platform.calls, full_hidden_start());
  EXPECT_EQ(run.status, 0);
}

// The guard needs the identifier, so the configuration is created before it, but nothing else may
// happen in a launch that hands over. Ending this way is a success, with status 0.
TEST(Startup, HandsOverAndEndsBeforeAnythingElse) {
  RecordingPlatform platform;
  platform.guard = GuardOutcome::kHandedOver;
  Outcome run = start(platform, {"prog", "--minimized"});
  EXPECT_EQ(platform.calls, std::vector<std::string>{"guard com.brenvale.desktop"});
  EXPECT_EQ(run.status, 0);
  // The length is given because the text holds zero bytes, at the first of which a plain literal
  // would end: 9 for the folder, 2 zeros, 4 for prog, 1 zero and 11 for the flag make 27.
  EXPECT_EQ(platform.handover, std::string("/home/ana\0\0prog\0--minimized", 27));
}

// The launch must not carry on as a second instance here, since another one is known to be
// running. It ends with a failure status and says why.
TEST(Startup, AHandOverTheRunningInstanceDidNotTakeFailsTheLaunch) {
  RecordingPlatform platform;
  platform.guard = GuardOutcome::kHandOverFailed;
  Outcome run = start(platform, {"prog"});
  EXPECT_EQ(platform.calls, std::vector<std::string>{"guard com.brenvale.desktop"});
  EXPECT_EQ(run.status, kExitStartupFailed);
  EXPECT_EQ(run.err, "Brenvale is already running, but it did not take this launch's hand-over\n");
}

TEST(Startup, HandsOverItsActivationToken) {
  RecordingPlatform platform;
  platform.guard = GuardOutcome::kHandedOver;
  (void)start(platform, {"prog"}, configuration_with("main"), "wayland-token-1");
  // Decoding the message checks both directions at once and leaves this test independent of the
  // byte layout.
  const auto sent = decode_handover(platform.handover);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->arguments, std::vector<std::string>{"prog"});
  EXPECT_EQ(sent->activation_token, "wayland-token-1");
}

TEST(Startup, SecondLaunchPresentsTheWindowWithItsToken) {
  RecordingPlatform platform;
  (void)start(platform, {"prog"});
  // Forgets the first start, so that only the effect of the second launch is compared.
  platform.calls.clear();
  platform.second_launch(HandOver{"/elsewhere", {"prog"}, "startup_TIME42"});
  EXPECT_EQ(platform.calls, std::vector<std::string>{"show with token startup_TIME42"});
}

struct TokenCase {
  const char* name;
  // Plain pointers, as getenv returns them: nullptr means that the variable is not set.
  const char* xdg_activation_token;
  const char* desktop_startup_id;
  std::string expected;
};

class LaunchActivationToken : public testing::TestWithParam<TokenCase> {};

TEST_P(LaunchActivationToken, PrefersTheWaylandToken) {
  EXPECT_EQ(launch_activation_token(GetParam().xdg_activation_token,
                                    GetParam().desktop_startup_id),
            GetParam().expected);
}

// An empty Wayland token counts as unset and lets the X11 id through. With neither, the result is
// an empty text, not an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchActivationToken,
    testing::Values(TokenCase{"wayland", "w1", nullptr, "w1"},
                    TokenCase{"x11", nullptr, "x_TIME5", "x_TIME5"},
                    TokenCase{"both", "w1", "x_TIME5", "w1"},
                    TokenCase{"empty_wayland_falls_back", "", "x_TIME5", "x_TIME5"},
                    TokenCase{"none", nullptr, nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct StartupTimeCase {
  const char* name;
  std::string startup_id;
  std::optional<std::uint32_t> expected;
};

class StartupIdTime : public testing::TestWithParam<StartupTimeCase> {};

TEST_P(StartupIdTime, IsTheNumberAfterTheLastTimeMarker) {
  EXPECT_EQ(startup_id_time(GetParam().startup_id), GetParam().expected);
}

// The value must fit 32 bits: 4294967295 is the largest accepted, and one more gives no time
// instead of wrapping round to 0. Zero is refused because X11 uses it for "current time", not for
// a moment. With two markers the last one counts, so "a_TIME1_TIME2" gives 2, and the digits must
// run to the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupIdTime,
    testing::Values(StartupTimeCase{"launcher_id", "xfce4-panel-123-host_TIME8812345", 8812345u},
                    StartupTimeCase{"last_marker", "a_TIME1_TIME2", 2u},
                    StartupTimeCase{"largest", "x_TIME4294967295", 4294967295u},
                    StartupTimeCase{"too_large", "x_TIME4294967296", std::nullopt},
                    StartupTimeCase{"zero_is_no_time", "x_TIME0", std::nullopt},
                    StartupTimeCase{"trailing_text", "x_TIME12ab", std::nullopt},
                    StartupTimeCase{"no_digits", "x_TIME", std::nullopt},
                    StartupTimeCase{"wayland_token", "3f9c1d2e-token", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct UserTimeCase {
  const char* name;
  std::string token;
  bool user_time_only;
};

class UserTimeToken : public testing::TestWithParam<UserTimeCase> {};

// A tray click known only by its time must not pass for a launch's startup id (whose busy
// cursor the window would then end), nor a launch's id for a bare time.
TEST_P(UserTimeToken, TellsABareTimeFromALaunch) {
  EXPECT_EQ(is_user_time_token(GetParam().token), GetParam().user_time_only);
}

// A bare time has nothing before the marker and only digits after it. The launcher's id ends in
// the same way, but the text in front gives it away as a launch. Zero counts here, although
// startup_id_time finds no time in it.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserTimeToken,
    testing::Values(UserTimeCase{"made_from_a_time", user_time_token(8812345), true},
                    UserTimeCase{"launcher_id", "xfce4-panel-123-host_TIME8812345", false},
                    UserTimeCase{"wayland_token", "3f9c1d2e-token", false},
                    UserTimeCase{"marker_without_time", "_TIME", false},
                    UserTimeCase{"time_zero_from_gnome_shell", "_TIME0", true},
                    UserTimeCase{"marker_with_text", "_TIMEx1", false},
                    UserTimeCase{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A click whose time the tray host did not tell (Plasma's menu events carry 0) is still a
// user action just now, which the window takes the focus for.
TEST(UserTimeToken, CarriesItsTimeAndTimeZeroAsAnActionNow) {
  // The largest 32-bit time survives the way into a token and back.
  EXPECT_EQ(startup_id_time(user_time_token(4294967295u)), 4294967295u);
  EXPECT_EQ(user_time_token(0), "_TIME0");
  EXPECT_TRUE(is_user_time_token(user_time_token(0)));
  // Time zero passes as a user's action yet yields no time, so a caller that needs both facts has
  // to ask both functions.
  EXPECT_EQ(startup_id_time(user_time_token(0)), std::nullopt);
}

// Unlike a failed hand-over, this outcome does not show that another instance runs, so the program
// starts normally with all its steps.
TEST(Startup, GoesOnWithoutTheGuardWhenItIsUnavailable) {
  RecordingPlatform platform;
  platform.guard = GuardOutcome::kUnavailable;
  Outcome run = start(platform, {"prog", "--minimized"});
  EXPECT_EQ(platform.calls, full_hidden_start());
  EXPECT_EQ(run.status, 0);
}

TEST(Startup, SecondLaunchShowsTheWindowWhateverItsArguments) {
  RecordingPlatform platform;
  (void)start(platform, {"prog", "--minimized"});
  platform.calls.clear();
  // The token is empty, so the record is a plain "show". The second launch's own --minimized has
  // no effect: launching again asks for the window.
  platform.second_launch(HandOver{"/elsewhere", {"prog", "--minimized"}, ""});
  EXPECT_EQ(platform.calls, std::vector<std::string>{"show"});
}

// A second launch that hands over while this one is still starting shows the window once it
// exists, even when this launch was --minimized.
TEST(Startup, SecondLaunchBeforeTheWindowExistsShowsItOnceCreated) {
  RecordingPlatform platform;
  // The guard step has stored second_launch before build runs, so the callback is ready to be
  // called here.
  platform.while_building = [&platform] {
    platform.second_launch(HandOver{"/elsewhere", {"prog"}, ""});
  };
  Outcome run = start(platform, {"prog", "--minimized"});
  // The early request is recorded at once but has no window to act on. It must be remembered,
  // because the last step is then "show" where --minimized alone would end with "keep hidden".
  EXPECT_EQ(platform.calls,
            (std::vector<std::string>{"guard com.brenvale.desktop", "autostart Brenvale",
                                      "window-state com.brenvale.desktop",
                                      "notifications com.brenvale.desktop", "build",
                                      "show, no window yet", "run", "window main", "tray",
                                      "sender com.brenvale.desktop",
                                      "show"}));
  EXPECT_EQ(run.status, 0);
}

struct FailureCase {
  const char* name;
  // Changes the platform before the start; nullptr where its defaults will do.
  std::function<void(RecordingPlatform&)> arrange;
  Materialiser materialise;
  int status;
  std::string message;
  std::vector<std::string> calls;
};

class StartupFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(StartupFailure, EndsWithItsMessageAndStatus) {
  const auto& c = GetParam();
  RecordingPlatform platform;
  // Calling an empty std::function would throw, hence the test first.
  if (c.arrange) c.arrange(platform);
  Outcome run = start(platform, {"prog"}, c.materialise);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, c.message);
  EXPECT_EQ(platform.calls, c.calls);
}

// Common beginning of the failures that happen inside the ready callback, after run has begun.
const std::vector<std::string> kUpToRun = {"guard com.brenvale.desktop", "autostart Brenvale",
                                           "window-state com.brenvale.desktop",
                                           "notifications com.brenvale.desktop", "build", "run"};

// Takes its list by value, so the shared constant stays unchanged.
std::vector<std::string> plus(std::vector<std::string> calls,
                              std::initializer_list<std::string> more) {
  calls.insert(calls.end(), more);
  return calls;
}

// The point of failure decides how the program ends. Without a configuration there is no
// identifier, so not even the guard is called and the status is 101; a factory that returns
// nothing is treated like one that throws. A failed build returns 1 directly, as no loop is
// running. Failures within ready must call quit(1) to end the loop, and run passes that status on.
// Later steps are skipped: after a failed window no tray is tried.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailure,
    testing::Values(
        FailureCase{"configuration_throws", nullptr,
                    [] () -> std::unique_ptr<const config::Materialised> {
                      throw std::runtime_error("corrupt asset table");
                    },
                    101,
                    "Brenvale: the generated configuration failed during its creation: "
                    "corrupt asset table\n",
                    {}},
        FailureCase{"configuration_empty", nullptr,
                    [] { return std::unique_ptr<const config::Materialised>(); }, 101,
                    "Brenvale: the generated configuration failed during its creation: "
                    "it produced nothing\n",
                    {}},
        FailureCase{"build_fails",
                    [](RecordingPlatform& p) { p.build_result = Error{"cannot open the display"}; },
                    configuration_with("main"), 1,
                    "error while building Brenvale: cannot open the display\n",
                    {"guard com.brenvale.desktop", "autostart Brenvale",
                     "window-state com.brenvale.desktop", "notifications com.brenvale.desktop",
                     "build"}},
        FailureCase{"no_main_window", nullptr, configuration_with("other"), 1,
                    "main window missing from brenvale.conf.json\n", plus(kUpToRun, {"quit 1"})},
        FailureCase{"window_fails",
                    [](RecordingPlatform& p) { p.window_result = Error{"bundle icon missing"}; },
                    configuration_with("main"), 1, "Failed to setup app: bundle icon missing\n",
                    plus(kUpToRun, {"window main", "quit 1"})},
        FailureCase{"tray_fails",
                    [](RecordingPlatform& p) { p.tray_result = Error{"no tray"}; },
                    configuration_with("main"), 1, "Failed to setup app: no tray\n",
                    plus(kUpToRun, {"window main", "tray", "quit 1"})}),
    [](const auto& info) { return std::string(info.param.name); });

// The work writes to a local variable by reference and the test reads it right after the call, so
// run_on_thread_with_stack has to wait for its thread before it returns.
TEST(RunOnThreadWithStack, RunsTheWorkOnAThreadWithTheRequestedStack) {
  std::size_t stack = 0;
  auto started = run_on_thread_with_stack(kConfigThreadStack, [&] {
    pthread_attr_t attr;
    // This GNU call fills attr with the running thread's real values, and attr has to be destroyed
    // afterwards.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  });
  ASSERT_TRUE(started.ok());
  // At least, not exactly, since the system may round a stack size up.
  EXPECT_GE(stack, kConfigThreadStack);
}

TEST(RunOnThreadWithStack, ReportsTheSystemsErrorWhenTheThreadCannotBeCreated) {
  bool ran = false;
  // The work must not fall back to the caller's thread, whose stack may be smaller than the one
  // asked for. The failure comes back as a result with a message, and ran stays false.
  auto started = run_on_thread_with_stack(1, [&] { ran = true; });  // below PTHREAD_STACK_MIN
  EXPECT_FALSE(started.ok());
  EXPECT_FALSE(ran);
  EXPECT_FALSE(started.error().message.empty());
}

}  // namespace
}  // namespace brenvale::core
