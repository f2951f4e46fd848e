/*
 * Checks the tray menu's entries and labels, and what handle_menu_event asks of the application
 * for a given entry id. A recording object stands in for the window, launch at login and the tray,
 * and writes each call into one list. The tests hand it over through facilities(), trigger an
 * event and compare the whole list, so a missing, extra or reordered call fails. The
 * launch-at-login part also keeps an on/off state and can be told to fail, which shows how the
 * check mark and the log follow from reads and changes that go wrong.
 */
#include "tray/tray_menu.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/start/log.h"

namespace brenvale::tray {
namespace {

// Records what the menu commands ask of the application's facilities. Launch at login is a
// small state machine whose calls can be made to fail.
struct RecordingActions final : core::Window, core::LaunchAtLogin, core::Tray {
  // Mutable, as is the state below, because the launch-at-login overrides are const and still have
  // to record and change something.
  mutable std::vector<std::string> calls;
  mutable bool on = false;
  bool reads_fail = false;
  bool enable_fails = false;
  bool disable_fails = false;

  // One object fills three of the five slots, so calls to different facilities land in the same
  // list in the order they were made. The pointers refer to this object, which must outlive their
  // use.
  core::Facilities facilities() { return {this, this, nullptr, nullptr, this}; }

  void show_main_window() override { calls.push_back("show"); }
  void present_main_window(std::string token) override {
    // An empty token is recorded just like show_main_window(), so a plain "show" in an expected
    // list accepts either call.
    calls.push_back(token.empty() ? "show" : "show with " + token);
  }
  void request_attention(bool) override { calls.push_back("attention"); }
  void eval_script(std::string script) override { calls.push_back("eval " + script); }
  void emit_event(std::string event, std::string) override { calls.push_back("emit " + event); }
  void exit(int code) override { calls.push_back("exit " + std::to_string(code)); }

  Result<bool> is_enabled() const override {
    // Recorded before the failure check, so an attempt that fails still shows up in the list.
    calls.push_back("is_enabled");
    if (reads_fail) return Error{"cannot read"};
    return on;
  }
  Result<void> enable() const override {
    calls.push_back("enable");
    // A refused change returns before the state is touched, so a later read still reports the old
    // value; disable() works the same way.
    if (enable_fails) return Error{"cannot enable"};
    on = true;
    return {};
  }
  Result<void> disable() const override {
    calls.push_back("disable");
    if (disable_fails) return Error{"cannot disable"};
    on = false;
    return {};
  }

  void set_unread_count(std::optional<std::uint64_t>) override { calls.push_back("unread"); }
  void set_autostart_checked(bool checked) override {
    calls.push_back(checked ? "check on" : "check off");
  }
  bool has_host() const override { return true; }
};

// The refresh script in the form eval_script() records it, so expected lists can name it directly.
const std::string kEvalRefresh = "eval " + std::string(kRefreshExpression);

TEST(TrayMenu, HasSixEntriesWithSeparatorsAtThreeAndFive) {
  // The separators sit at indexes 2 and 4, the third and fifth places counted from one, so the
  // commands are at 0, 1, 3 and 5.
  const std::vector<std::string_view> ids = {kMenu[0].id, kMenu[1].id, kMenu[3].id, kMenu[5].id};
  EXPECT_EQ(ids, (std::vector<std::string_view>{"open", "refresh", "autostart", "quit"}));
  EXPECT_EQ(kMenu[2].kind, EntryKind::separator);
  EXPECT_EQ(kMenu[4].kind, EntryKind::separator);
  EXPECT_EQ(kMenu[3].kind, EntryKind::check);
  EXPECT_EQ(menu_label(kMenu[0], "Brenvale"), "Open Brenvale");
  EXPECT_EQ(menu_label(kMenu[1], "Brenvale"), "Refresh all");
  EXPECT_EQ(menu_label(kMenu[3], "Brenvale"), "Open at Login");
  EXPECT_EQ(menu_label(kMenu[5], "Brenvale"), "Quit Brenvale");
  // A second product name shows that the label is built from the argument and not from a fixed
  // text.
  EXPECT_EQ(menu_label(kMenu[5], "Other"), "Quit Other");
}

TEST(TrayMenu, RefreshExpressionFallsBackToReload) {
  EXPECT_EQ(kRefreshExpression,
            "window.__brenvaleDesktopRefresh ? window.__brenvaleDesktopRefresh() : "
            "window.location.reload()");
  // The parts add up as 31 for the function's name, 3 for the question mark with its blanks, 33
  // for the call, 3 for the colon and 24 for the reload: 94.
  EXPECT_EQ(kRefreshExpression.size(), 94u);
}

struct DispatchCase {
  const char* name;
  std::string id;
  std::vector<std::string> calls;
};

class MenuDispatch : public testing::TestWithParam<DispatchCase> {};

TEST_P(MenuDispatch, RunsTheEntrysCommand) {
  RecordingActions actions;
  handle_menu_event(GetParam().id, actions.facilities());
  EXPECT_EQ(actions.calls, GetParam().calls);
}

// Ids must match exactly, in case and in length. The row with the embedded NUL passes the length 6
// explicitly; a comparison that stopped at the NUL would take it for "open". The autostart row
// starts from the recorder's default state, off.
INSTANTIATE_TEST_SUITE_P(
    Ids, MenuDispatch,
    testing::Values(
        DispatchCase{"open", "open", {"show"}},
        DispatchCase{"refresh_shows_then_refreshes", "refresh", {"show", kEvalRefresh}},
        DispatchCase{"quit_exits_with_zero", "quit", {"exit 0"}},
        DispatchCase{"autostart", "autostart",
                     {"is_enabled", "enable", "is_enabled", "check on"}},
        DispatchCase{"other_case_is_ignored", "Open", {}},
        DispatchCase{"trailing_blank_is_ignored", "quit ", {}},
        DispatchCase{"prefix_is_ignored", "qui", {}},
        DispatchCase{"embedded_nul_is_ignored", std::string("open\0x", 6), {}},
        DispatchCase{"unknown_id_is_ignored", "close", {}},
        DispatchCase{"empty_id_is_ignored", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The focus the tray host lent for the click goes with the window's coming forward.
TEST(TrayMenu, OpenAndRefreshPresentWithTheClicksToken) {
  // One recorder serves all three events, so the list grows across them. The token reaches the
  // window for open and refresh, while quit records only its exit.
  RecordingActions actions;
  handle_menu_event(kOpenId, actions.facilities(), "host-token");
  handle_menu_event(kRefreshId, actions.facilities(), "_TIME42");
  handle_menu_event(kQuitId, actions.facilities(), "host-token");
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"show with host-token", "show with _TIME42",
                                                     kEvalRefresh, "exit 0"}));
}

struct ToggleCase {
  const char* name;
  bool on_before;
  bool reads_fail;
  bool enable_fails;
  bool disable_fails;
  std::vector<std::string> calls;
  bool on_after;
};

class AutostartToggle : public testing::TestWithParam<ToggleCase> {};

TEST_P(AutostartToggle, MarkFollowsTheFacility) {
  const ToggleCase& c = GetParam();
  RecordingActions actions;
  // Set directly and not through enable(), so that preparing the state leaves no entry in the
  // list.
  actions.on = c.on_before;
  actions.reads_fail = c.reads_fail;
  actions.enable_fails = c.enable_fails;
  actions.disable_fails = c.disable_fails;
  handle_menu_event(kAutostartId, actions.facilities());
  EXPECT_EQ(actions.calls, c.calls);
  EXPECT_EQ(actions.on, c.on_after);
}

// The four flags are, in order, the state before, then failing reads, enables and disables. The
// mark comes from a second read after the attempt, not from the attempt itself: if enabling fails
// from off, that read still says off and the mark is cleared. With unreadable state both reads
// count as off, so the toggle enables, the state really becomes on, and the mark still shows off.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutostartToggle,
    testing::Values(
        ToggleCase{"off_turns_on", false, false, false, false,
                   {"is_enabled", "enable", "is_enabled", "check on"}, true},
        ToggleCase{"on_turns_off", true, false, false, false,
                   {"is_enabled", "disable", "is_enabled", "check off"}, false},
        ToggleCase{"enable_failing_leaves_mark_cleared", false, false, true, false,
                   {"is_enabled", "enable", "is_enabled", "check off"}, false},
        ToggleCase{"disable_failing_keeps_mark_set", true, false, false, true,
                   {"is_enabled", "disable", "is_enabled", "check on"}, true},
        ToggleCase{"unknown_state_enables_and_shows_off", false, true, false, false,
                   {"is_enabled", "enable", "is_enabled", "check off"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct InitialMarkCase {
  const char* name;
  bool on;
  bool reads_fail;
  bool mark;
};

class InitialMark : public testing::TestWithParam<InitialMarkCase> {};

TEST_P(InitialMark, FollowsLaunchAtLogin) {
  RecordingActions actions;
  actions.on = GetParam().on;
  actions.reads_fail = GetParam().reads_fail;
  EXPECT_EQ(initial_autostart_mark(actions.facilities()), GetParam().mark);
}

// The last row has the facility on but unreadable, which shows that a failed read wins over the
// actual state and gives no mark.
INSTANTIATE_TEST_SUITE_P(Cases, InitialMark,
                         testing::Values(InitialMarkCase{"on", true, false, true},
                                         InitialMarkCase{"off", false, false, false},
                                         InitialMarkCase{"unknown_counts_as_off", true, true,
                                                         false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Failures the menu carries on from are logged with their reasons.
std::vector<std::pair<log::Severity, std::string>> logged;

TEST(TrayMenuLog, AFailedToggleAndAnUnreadableStateAreLoggedWithTheirReasons) {
  // The list outlives the test, so entries from an earlier run in the same process would otherwise
  // be compared too.
  logged.clear();
  log::set_sink([](log::Severity severity, std::string_view message) {
    // The message is only a view, so its text is copied to be kept after the sink returns.
    logged.emplace_back(severity, std::string(message));
  });
  RecordingActions actions;
  actions.reads_fail = true;
  actions.enable_fails = true;
  handle_menu_event(kAutostartId, actions.facilities());
  log::set_sink(nullptr);
  using Entry = std::pair<log::Severity, std::string>;
  // Three entries come from one click: the read before the attempt, the refused enable, and the
  // read that sets the mark. A failed read is logged as expected, a failed change as unexpected.
  EXPECT_EQ(logged, (std::vector<Entry>{
                        {log::Severity::expected, "launch at login counts as off: cannot read"},
                        {log::Severity::unexpected, "tray: launch at login unchanged: cannot enable"},
                        {log::Severity::expected, "launch at login counts as off: cannot read"},
                    }));
}

// There is no expectation here: the test passes if handling each entry, separators included, gets
// through without any facility to call.
TEST(TrayMenuWithoutFacilities, EveryEntryDoesNothing) {
  for (const MenuEntry& entry : kMenu) handle_menu_event(entry.id, core::Facilities{});
}

}  // namespace
}  // namespace brenvale::tray
