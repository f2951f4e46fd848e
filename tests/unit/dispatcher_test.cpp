/*
 * Drives the page's commands from their name and JSON body to a reply, with a fake desktop in
 * place of the real one. The fixture's call() goes straight to dispatch(), while the HandleRequest
 * tests enter one step earlier, where the allow list decides first. A reply holds JSON text and
 * says whether the call resolved; a rejection is a JSON string that rejection() unpacks. The fake
 * logs the effects in vectors, so a test can check both what happened and how often. The last
 * tests check the JSON writers on their own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "bridge/dispatcher.h"
#include "bridge/json_writer.h"
#include "bridge/records.h"
#include "config/embedded.h"
#include "config/panel_url.h"

namespace brenvale::bridge {
namespace {

using nlohmann::json;

// Records what the commands asked of the desktop's facilities and answers as it is told.
class FakeDesktop : public core::Window,
                    public core::LaunchAtLogin,
                    public core::Notifications,
                    public core::UnreadBadge,
                    public core::Tray {
 public:
  // One object plays all five parts, so the pointers refer to this fake itself. It must outlive
  // the returned Facilities and must not move.
  core::Facilities facilities() { return {this, this, this, this, this}; }

  // An unreadable state is an error, not false, so tests can tell "cannot tell" from "off" and
  // check what the commands make of each.
  Result<bool> is_enabled() const override {
    if (!can_read_autostart) return Error{"cannot tell"};
    return autostart;
  }
  Result<void> enable() const override { return change_autostart(true); }
  Result<void> disable() const override { return change_autostart(false); }
  void request_attention(bool critical) override { attention.push_back(critical); }
  void print_page() override { ++prints; }
  Result<void> notify(std::string title, std::string body,
                      std::optional<std::string> route) override {
    // Fails before anything is recorded, so a refused notification leaves the list empty.
    if (!spawn_error.empty()) return Error{spawn_error};
    notifications.push_back({std::move(title), std::move(body), std::move(route)});
    return {};
  }
  // The badge as the dock shows it: none for 0.
  void set_count(std::uint64_t count) override {
    badges.push_back(count > 0 ? std::optional<std::uint64_t>(count) : std::nullopt);
  }
  // Keeps 0 as 0, unlike set_count(). For the tray, 0 is a known count of nothing, and nullopt is
  // something new without a number.
  void set_unread_count(std::optional<std::uint64_t> count) override {
    unread_counts.push_back(count);
  }

  // These leave no trace in the fake, so a test cannot learn from it whether a command called
  // them.
  void show_main_window() override {}
  void eval_script(std::string) override {}
  void emit_event(std::string, std::string) override {}
  void exit(int) override {}
  void set_autostart_checked(bool checked) override { marks.push_back(checked); }
  bool has_host() const override { return true; }

  struct Notification {
    std::string title, body;
    std::optional<std::string> route;
  };
  // Mutable because enable() and disable() are const in the interface but have to change the state
  // here.
  mutable bool autostart = false;
  bool can_read_autostart = true;
  // While it holds a text, both enable() and disable() fail with that text.
  std::string autostart_error;
  std::string spawn_error;
  std::vector<bool> attention;
  std::vector<Notification> notifications;
  std::vector<std::optional<std::uint64_t>> badges;
  // As the tray was told them; nullopt for something new without a count.
  std::vector<std::optional<std::uint64_t>> unread_counts;
  std::vector<bool> marks;  // the tray's "Open at Login" mark, as set
  int prints = 0;

 private:
  // The error leaves before the assignment, so a failed change keeps the old state, and a later
  // is_enabled() reports that one.
  Result<void> change_autostart(bool on) const {
    if (!autostart_error.empty()) return Error{autostart_error};
    autostart = on;
    return {};
  }
};

class Dispatcher : public ::testing::Test {
 protected:
  // The variable belongs to the whole process and takes precedence over the configured origin. A
  // value from the developer's shell would change the targets that the tests expect.
  void SetUp() override { unsetenv(std::string(config::kPanelUrlVariable).c_str()); }

  // An empty result from dispatch() means that no command has this name. That is recorded as a
  // failure, and a default Reply is handed back so that the test can go on without reading an
  // empty optional.
  Reply call(std::string_view command, std::string_view args = "{}") {
    auto reply = dispatch(command, args, Context{config_, facilities_});
    EXPECT_TRUE(reply.has_value()) << command << " was not handled";
    return reply.value_or(Reply{});
  }
  // The text a rejected call carries.
  static std::string rejection(const Reply& reply) {
    EXPECT_FALSE(reply.resolved) << reply.json;
    // The reply is a quoted and escaped JSON string. Parsing it lets the tests compare plain text,
    // and it throws if the reply is not valid JSON.
    return json::parse(reply.json).get<std::string>();
  }

  // Static because it runs in a member's initialiser, while the fixture is still being built.
  static config::Configuration make_config() {
    config::Configuration c;
    c.version = *config::SemanticVersion::parse("1.0.1");
    c.default_panel_origin = "https://app.brenvale.com";
    return c;
  }

  config::Configuration config_ = make_config();
  FakeDesktop desktop_;
  // Members are initialised in the order of their declaration, so desktop_ has to stay above this
  // line.
  const core::Facilities facilities_ = desktop_.facilities();
};

struct RejectCase {
  const char* name;
  const char* command;
  const char* args;
  const char* text;
};

// Each row gets a new fixture and with it a new fake desktop, so the empty lists below speak for
// this one call.
class ArgumentRejection : public Dispatcher, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(ArgumentRejection, NamesTheKeyAndTheReasonAndRunsNothing) {
  const RejectCase& c = GetParam();
  EXPECT_EQ(rejection(call(c.command, c.args)), c.text);
  // The arguments are checked before anything is done: a rejected call must leave no badge, no
  // count and no notification behind.
  EXPECT_TRUE(desktop_.badges.empty());
  EXPECT_TRUE(desktop_.unread_counts.empty());
  EXPECT_TRUE(desktop_.attention.empty());
  EXPECT_TRUE(desktop_.notifications.empty());
  // The fake starts with autostart off, so true here would mean that the rejected call had
  // switched it on.
  EXPECT_FALSE(desktop_.autostart);
}

// The limits are tried one step outside: 4294967296 is 2^32, one more than a u32 holds, and
// 9007199254740992 is 2^53, one more than a badge accepts. The 30-digit count fits no 64-bit
// integer, so it is read as a floating point number and reported as one. 1e400 is too large even
// for a double; there the parsing itself fails, and the text names no key.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ArgumentRejection,
    ::testing::Values(
        RejectCase{"CountNegative", "desktop_set_unread", R"({"count":-1})",
                   "invalid args `count` for command `desktop_set_unread`: invalid value: integer `-1`, expected u32"},
        RejectCase{"CountFraction", "desktop_set_unread", R"({"count":2.5})",
                   "invalid args `count` for command `desktop_set_unread`: invalid type: floating point `2.5`, expected u32"},
        RejectCase{"CountTooLarge", "desktop_set_unread", R"({"count":4294967296})",
                   "invalid args `count` for command `desktop_set_unread`: invalid value: integer `4294967296`, expected u32"},
        RejectCase{"CountString", "desktop_set_unread", R"({"count":"3"})",
                   "invalid args `count` for command `desktop_set_unread`: invalid type: string \"3\", expected u32"},
        RejectCase{"CountAbsent", "desktop_set_unread", R"({})",
                   "invalid args `count` for command `desktop_set_unread`: command desktop_set_unread missing required key count"},
        RejectCase{"CountNull", "desktop_set_unread", R"({"count":null})",
                   "invalid args `count` for command `desktop_set_unread`: invalid type: null, expected u32"},
        RejectCase{"CountBoolean", "desktop_set_unread", R"({"count":true})",
                   "invalid args `count` for command `desktop_set_unread`: invalid type: boolean `true`, expected u32"},
        RejectCase{"CountHuge", "desktop_set_unread", R"({"count":123456789012345678901234567890})",
                   "invalid args `count` for command `desktop_set_unread`: invalid type: floating point `1.2345678901234568e+29`, expected u32"},
        RejectCase{"CountHugeNegative", "desktop_set_unread", R"({"count":-9223372036854775808})",
                   "invalid args `count` for command `desktop_set_unread`: invalid value: integer `-9223372036854775808`, expected u32"},
        RejectCase{"CountExponentOverflow", "desktop_set_unread", R"({"count":1e400})",
                   "invalid args for command `desktop_set_unread`: number overflow parsing '1e400'"},
        RejectCase{"CountArray", "desktop_set_unread", R"({"count":[3]})",
                   "invalid args `count` for command `desktop_set_unread`: invalid type: sequence, expected u32"},
        RejectCase{"CountInWrongCase", "desktop_set_unread", R"({"Count":3})",
                   "invalid args `count` for command `desktop_set_unread`: command desktop_set_unread missing required key count"},
        RejectCase{"PayloadAbsent", "desktop_notify", R"({"title":"x"})",
                   "invalid args `payload` for command `desktop_notify`: command desktop_notify missing required key payload"},
        RejectCase{"PayloadWithoutTitle", "desktop_notify", R"({"payload":{"body":"b"}})",
                   "invalid args `payload` for command `desktop_notify`: missing field `title`"},
        RejectCase{"PayloadNotObject", "desktop_notify", R"({"payload":"hello"})",
                   "invalid args `payload` for command `desktop_notify`: invalid type: string \"hello\", expected struct NotifyPayload"},
        RejectCase{"PayloadTitleNumber", "desktop_notify", R"({"payload":{"title":3}})",
                   "invalid args `payload` for command `desktop_notify`: invalid type: integer `3`, expected a string"},
        RejectCase{"PayloadTitleNull", "desktop_notify", R"({"payload":{"title":null}})",
                   "invalid args `payload` for command `desktop_notify`: invalid type: null, expected a string"},
        RejectCase{"PayloadRouteNumber", "desktop_notify", R"({"payload":{"title":"t","route":7}})",
                   "invalid args `payload` for command `desktop_notify`: invalid type: integer `7`, expected a string"},
        RejectCase{"PayloadUrgentString", "desktop_notify", R"({"payload":{"title":"t","urgent":"yes"}})",
                   "invalid args `payload` for command `desktop_notify`: invalid type: string \"yes\", expected a boolean"},
        RejectCase{"BadgeNegative", "desktop_set_app_badge", R"({"contents":-1})",
                   "invalid args `contents` for command `desktop_set_app_badge`: invalid value: integer `-1`, expected a count from 0 to 9007199254740991, or null"},
        RejectCase{"BadgeBeyondExactIntegers", "desktop_set_app_badge", R"({"contents":9007199254740992})",
                   "invalid args `contents` for command `desktop_set_app_badge`: invalid value: integer `9007199254740992`, expected a count from 0 to 9007199254740991, or null"},
        RejectCase{"BadgeFraction", "desktop_set_app_badge", R"({"contents":2.5})",
                   "invalid args `contents` for command `desktop_set_app_badge`: invalid type: floating point `2.5`, expected a count from 0 to 9007199254740991, or null"},
        RejectCase{"BadgeString", "desktop_set_app_badge", R"({"contents":"7"})",
                   "invalid args `contents` for command `desktop_set_app_badge`: invalid type: string \"7\", expected a count from 0 to 9007199254740991, or null"},
        RejectCase{"BadgeAbsent", "desktop_set_app_badge", R"({})",
                   "invalid args `contents` for command `desktop_set_app_badge`: command desktop_set_app_badge missing required key contents"},
        RejectCase{"EnabledString", "desktop_set_autostart", R"({"enabled":"true"})",
                   "invalid args `enabled` for command `desktop_set_autostart`: invalid type: string \"true\", expected a boolean"},
        RejectCase{"EnabledNumber", "desktop_set_autostart", R"({"enabled":1})",
                   "invalid args `enabled` for command `desktop_set_autostart`: invalid type: integer `1`, expected a boolean"},
        RejectCase{"EnabledAbsent", "desktop_set_autostart", R"({})",
                   "invalid args `enabled` for command `desktop_set_autostart`: command desktop_set_autostart missing required key enabled"},
        RejectCase{"ListenWithoutEvent", "plugin:event|listen", R"({"handler":1})",
                   "invalid args `event` for command `plugin:event|listen`: command plugin:event|listen missing required key event"},
        RejectCase{"ListenEventNumber", "plugin:event|listen", R"({"event":5})",
                   "invalid args `event` for command `plugin:event|listen`: invalid type: integer `5`, expected a string"},
        RejectCase{"UnlistenEventNull", "plugin:event|unlisten", R"({"event":null,"eventId":1})",
                   "invalid args `event` for command `plugin:event|unlisten`: invalid type: null, expected a string"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadBodyCase {
  const char* name;
  const char* command;
  // A std::string, not a pointer as in RejectCase, because some bodies are put together at run
  // time.
  std::string body;
};

class MalformedBody : public Dispatcher, public ::testing::WithParamInterface<BadBodyCase> {};

TEST_P(MalformedBody, IsRejectedWithATextNeverACrash) {
  const BadBodyCase& c = GetParam();
  const std::string text = rejection(call(c.command, c.body));
  // Only the beginning is compared, since the rest depends on what went wrong. It names no key:
  // the body is refused as a whole, before an argument is looked up.
  EXPECT_TRUE(text.starts_with(std::string("invalid args for command `") + c.command + "`: ")) << text;
  EXPECT_TRUE(desktop_.badges.empty() && desktop_.notifications.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, MalformedBody,
    ::testing::Values(
        BadBodyCase{"NotJson", "desktop_set_unread", "{count: 3}"},
        BadBodyCase{"Truncated", "desktop_set_unread", R"({"count":)"},
        BadBodyCase{"TrailingGarbage", "desktop_info", R"({} x)"},
        BadBodyCase{"Array", "desktop_set_unread", "[3]"},
        BadBodyCase{"Number", "desktop_target", "3"},
        BadBodyCase{"String", "desktop_offline_kit", R"("{}")"},
        BadBodyCase{"Null", "desktop_info", "null"},
        BadBodyCase{"InvalidUtf8", "desktop_notify", "{\"payload\":{\"title\":\"\xFF\"}}"},
        BadBodyCase{"DeepArrays", "desktop_set_unread", "{\"count\":" + std::string(100000, '[') + std::string(100000, ']') + "}"},
        BadBodyCase{"DeepObjects", "desktop_notify", [] {
                      // Builds 50000 objects inside each other with a 1 in the middle. The text is
                      // well-formed, so it is the depth that gets it refused. The lack of a
                      // "payload" key does not come up, as that would give a text with the key's
                      // name.
                      std::string body;
                      for (int i = 0; i < 50000; ++i) body += "{\"a\":";
                      return body + "1" + std::string(50000, '}');
                    }()},
        BadBodyCase{"DeepAndUnclosed", "desktop_info", std::string(1000000, '[')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dispatcher, BracketsInsideStringsDoNotCountAsNesting) {
  // The counterpart to the deep bodies above: 10000 brackets, but all in one string, so the real
  // depth is two objects.
  const std::string title(10000, '[');
  Reply reply = call("desktop_notify", R"({"payload":{"title":")" + title + R"("}})");
  EXPECT_TRUE(reply.resolved) << reply.json;
  ASSERT_EQ(desktop_.notifications.size(), 1u);
  EXPECT_EQ(desktop_.notifications[0].title, title);
}

TEST_F(Dispatcher, SelectsCommandsByTheWholeNameByteForByte) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the full length. "desktop_info\0"sv has 13 characters, while a plain C
  // string would end at the zero byte and match the real command.
  for (std::string_view name : {"desktop_infO"sv, "desktop_info "sv, "desktop_inf"sv, " desktop_info"sv,
                                "desktop_info\0"sv, "desktop_bridge_ready"sv, "DESKTOP_TARGET"sv, ""sv}) {
    // Calls dispatch() directly because call() counts an unhandled name as a failure.
    EXPECT_FALSE(dispatch(name, "{}", Context{config_, facilities_}).has_value()) << name;
  }
}

TEST_F(Dispatcher, InfoReportsVersionPlatformTargetAndAutostartInOrder) {
  desktop_.autostart = true;
  Reply reply = call("desktop_info");
  EXPECT_TRUE(reply.resolved);
  // Compared as text, because nlohmann::json sorts the keys of an object and would hide a wrong
  // order.
  EXPECT_EQ(reply.json,
            R"({"version":"1.0.1","platform":"linux","target":"https://app.brenvale.com","autostart":true})");
}

TEST_F(Dispatcher, InfoSaysAutostartIsOffWhenTheFacilityCannotTell) {
  desktop_.can_read_autostart = false;
  Reply reply = call("desktop_info");
  EXPECT_TRUE(reply.resolved);
  // The command still resolves: an unreadable autostart state costs the page only that field, not
  // the version and target too.
  EXPECT_EQ(json::parse(reply.json)["autostart"], false);
}

TEST_F(Dispatcher, TargetFollowsTheEnvironmentAndIgnoresArguments) {
  EXPECT_EQ(call("desktop_target", R"({"anything":[1,2]})").json, R"("https://app.brenvale.com")");
  setenv(std::string(config::kPanelUrlVariable).c_str(), "  http://localhost:5173// ", 1);
  EXPECT_EQ(call("desktop_target", "").json, R"("http://localhost:5173")");
  EXPECT_EQ(json::parse(call("desktop_info").json)["target"], "http://localhost:5173");
  // Tests that do not use this fixture have no SetUp() to clear the variable, so it must not be
  // left behind.
  unsetenv(std::string(config::kPanelUrlVariable).c_str());
}

TEST_F(Dispatcher, EventSubscriptionsResolveNullAndTouchNothing) {
  EXPECT_EQ(call("plugin:event|listen", R"({"event":"desktop://open-route","handler":3})").json, "null");
  EXPECT_EQ(call("plugin:event|unlisten", R"({"event":"x","eventId":1})").json, "null");
  EXPECT_TRUE(desktop_.badges.empty());
  EXPECT_TRUE(desktop_.notifications.empty());
}

TEST_F(Dispatcher, AnEmptyBodyCountsAsAnEmptyObject) {
  EXPECT_TRUE(call("desktop_target", "").resolved);
  EXPECT_TRUE(call("desktop_offline_kit", " \n").resolved);
  // The empty body passes as an object without members, so the complaint is about the missing key
  // and not about malformed JSON.
  EXPECT_EQ(rejection(call("desktop_set_unread", "")),
            "invalid args `count` for command `desktop_set_unread`: command desktop_set_unread missing required key count");
}

TEST_F(Dispatcher, OfflineKitCarriesTheThreeCompiledInTextsInOrder) {
  Reply reply = call("desktop_offline_kit", R"({"ignored":true})");
  ASSERT_TRUE(reply.resolved);
  EXPECT_TRUE(reply.json.starts_with(R"({"player":")"));
  // Line breaks inside the three texts have to be written as escapes, so no raw one may appear in
  // the reply.
  EXPECT_EQ(reply.json.find_first_of("\n"), std::string::npos);
  // ordered_json keeps the keys as they were written, which the check of their order depends on.
  nlohmann::ordered_json kit = nlohmann::ordered_json::parse(reply.json);
  std::vector<std::string> keys;
  for (auto it = kit.begin(); it != kit.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"player", "ui", "animation"}));
  // The exact size of the embedded player in bytes. Replacing the player means changing this
  // number as well.
  EXPECT_EQ(kit["player"].get<std::string>().size(), 168394u);
  EXPECT_EQ(kit["player"], std::string(embedded::lottie_player));
  EXPECT_EQ(kit["ui"], std::string(embedded::offline_ui));
  EXPECT_EQ(kit["animation"], std::string(embedded::offline_animation));
  // The animation travels as a string that itself holds JSON, so the page has to parse it a second
  // time. parse() throws here if that text is not valid.
  EXPECT_EQ(json::parse(kit["animation"].get<std::string>()), json::parse(embedded::offline_animation));
}

struct UnreadCase {
  const char* name;
  const char* args;
  // The dock and the tray get different values for the same call: a count of 0 removes the badge,
  // but the tray is told 0.
  std::optional<std::uint64_t> badge;
  std::optional<std::uint64_t> count;  // as the tray is told it
};

class SetUnread : public Dispatcher, public ::testing::WithParamInterface<UnreadCase> {};

TEST_P(SetUnread, SetsBadgeAndTrayAndResolvesNull) {
  const UnreadCase& c = GetParam();
  Reply reply = call("desktop_set_unread", c.args);
  EXPECT_TRUE(reply.resolved);
  EXPECT_EQ(reply.json, "null");
  // Comparing the whole vector also proves that the badge was set exactly once; the same goes for
  // the tray below.
  EXPECT_EQ(desktop_.badges, (std::vector<std::optional<std::uint64_t>>{c.badge}));
  EXPECT_EQ(desktop_.unread_counts, (std::vector<std::optional<std::uint64_t>>{c.count}));
}

// 4294967295 is the largest u32 and must arrive unchanged. -0 is read as 0 and is not refused as
// negative.
INSTANTIATE_TEST_SUITE_P(
    Counts, SetUnread,
    ::testing::Values(UnreadCase{"Zero", R"({"count":0})", std::nullopt, 0},
                      UnreadCase{"One", R"({"count":1})", 1u, 1},
                      UnreadCase{"Several", R"({"count":12})", 12u, 12},
                      UnreadCase{"Largest", R"({"count":4294967295})", 4294967295u, 4294967295u},
                      UnreadCase{"NegativeZero", R"({"count":-0})", std::nullopt, 0},
                      UnreadCase{"ExtraMembersIgnored", R"({"count":2,"other":"x"})", 2u, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// navigator.setAppBadge() and clearAppBadge(): the same badge and tray as desktop_set_unread;
// a badge without a count shows 1 on the dock, and the tray says something is new.
class SetAppBadge : public Dispatcher, public ::testing::WithParamInterface<UnreadCase> {};

TEST_P(SetAppBadge, SetsBadgeAndTrayAndResolvesNull) {
  const UnreadCase& c = GetParam();
  Reply reply = call(kSetAppBadge, c.args);
  EXPECT_EQ(reply.json, "null");
  EXPECT_EQ(desktop_.badges, (std::vector<std::optional<std::uint64_t>>{c.badge}));
  EXPECT_EQ(desktop_.unread_counts, (std::vector<std::optional<std::uint64_t>>{c.count}));
}

// A count may go up to 9007199254740991, which is 2^53 - 1, far beyond the u32 of
// desktop_set_unread. A null count gives the two sides different values: 1 for the badge, nullopt
// for the tray.
INSTANTIATE_TEST_SUITE_P(
    Contents, SetAppBadge,
    ::testing::Values(
        UnreadCase{"Count", R"({"contents":7})", 7u, 7u},
        UnreadCase{"Zero", R"({"contents":0})", std::nullopt, 0u},
        UnreadCase{"WithoutCount", R"({"contents":null})", 1u, std::nullopt},
        UnreadCase{"LargestExactInteger", R"({"contents":9007199254740991})", 9007199254740991u,
                   9007199254740991u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dispatcher, PrintOpensTheDialogWithoutWaitingForIt) {
  Reply reply = call(kPrint, R"({"ignored":1})");
  EXPECT_EQ(reply.json, "null");
  EXPECT_EQ(desktop_.prints, 1);
}

TEST_F(Dispatcher, NotifyWithTitleAloneShowsAnInformationalNotification) {
  Reply reply = call("desktop_notify", R"({"payload":{"title":"Hi","extra":1}})");
  EXPECT_TRUE(reply.resolved);
  EXPECT_EQ(reply.json, "null");
  // Attention is requested once even without "urgent", which then counts as false.
  EXPECT_EQ(desktop_.attention, std::vector<bool>{false});
  ASSERT_EQ(desktop_.notifications.size(), 1u);
  EXPECT_EQ(desktop_.notifications[0].title, "Hi");
  EXPECT_EQ(desktop_.notifications[0].body, "");
  EXPECT_EQ(desktop_.notifications[0].route, std::nullopt);
}

TEST_F(Dispatcher, NotifyPassesBodyRouteAndUrgency) {
  call("desktop_notify", R"({"payload":{"title":"T","body":"B","route":"/mail/42","urgent":true}})");
  // A null route is the same as none, whereas a null title is rejected.
  call("desktop_notify", R"({"payload":{"title":"T","route":null}})");
  EXPECT_EQ(desktop_.attention, (std::vector<bool>{true, false}));
  ASSERT_EQ(desktop_.notifications.size(), 2u);
  EXPECT_EQ(desktop_.notifications[0].body, "B");
  EXPECT_EQ(desktop_.notifications[0].route, "/mail/42");
  EXPECT_EQ(desktop_.notifications[1].route, std::nullopt);
}

TEST_F(Dispatcher, NotifyRejectsWithTheSystemsTextWhenTheWorkerCannotStart) {
  // Makes the fake's notify() fail. Its text reaches the page as it stands, without the "invalid
  // args" opening of an argument error.
  desktop_.spawn_error = "Resource temporarily unavailable";
  EXPECT_EQ(rejection(call("desktop_notify", R"({"payload":{"title":"T"}})")), "Resource temporarily unavailable");
}

// The tray's mark follows whatever the page did, so that the menu shows the real state.
TEST_F(Dispatcher, SetAutostartAnswersWithTheStateAfterwardsAndTheTrayShowsIt) {
  Reply on = call("desktop_set_autostart", R"({"enabled":true})");
  EXPECT_TRUE(on.resolved);
  EXPECT_EQ(on.json, "true");
  EXPECT_EQ(call("desktop_set_autostart", R"({"enabled":false})").json, "false");
  // One mark for each call, in order, each taken from the state after the change.
  EXPECT_EQ(desktop_.marks, (std::vector<bool>{true, false}));
}

TEST_F(Dispatcher, SetAutostartPassesTheFacilitysErrorOnAndTheTrayShowsTheStateAsItIs) {
  desktop_.autostart = true;
  desktop_.autostart_error = "cannot write the autostart entry: Permission denied";
  EXPECT_EQ(rejection(call("desktop_set_autostart", R"({"enabled":false})")),
            "cannot write the autostart entry: Permission denied");
  // The page asked for off, but the change failed and the state is still on. The mark is set all
  // the same, from the state read back and not from the request.
  EXPECT_EQ(desktop_.marks, std::vector<bool>{true});
}

TEST_F(Dispatcher, SetAutostartCountsAnUnreadableStateAsOff) {
  desktop_.can_read_autostart = false;
  // The change itself succeeds in the fake, but reading it back fails. The answer is therefore
  // false although the page asked for true.
  EXPECT_EQ(call("desktop_set_autostart", R"({"enabled":true})").json, "false");
  EXPECT_EQ(desktop_.marks, std::vector<bool>{false});
}

// The whole path, access decision first.
class HandleRequest : public Dispatcher {
 protected:
  config::AllowList list_ = [] {
    config::AllowList list;
    // desktop_made_up is granted but has no handler, which lets a test tell "not found" from "not
    // allowed". The two grants of each command cover the program's own pages and the panel's
    // origin, both in the window "main".
    for (const char* command : {"desktop_info", "desktop_target", "desktop_made_up"}) {
      list.commands[command] = {config::Grant{true, "", "main"},
                                config::Grant{false, "https://app.brenvale.com/*", "main"}};
    }
    return list;
  }();

  Reply request(std::string_view command, const char* origin, std::string_view args = "{}") {
    // The window label is fixed to "main", so the tests vary only the command, the origin and the
    // body.
    return handle_request(list_, config::Caller{origin, "main"}, command, args, Context{config_, facilities_});
  }
};

TEST_F(HandleRequest, RefusesWhatTheAllowListDoesNotGrant) {
  // Three ways to be refused: a name that is not in the list, a command that has a handler but no
  // grant, and a granted command called from a foreign origin.
  EXPECT_EQ(rejection(request("desktop_bridge_ready", "brenvale://localhost")),
            "Command desktop_bridge_ready not allowed by ACL");
  EXPECT_EQ(rejection(request("desktop_set_unread", "https://app.brenvale.com", R"({"count":1})")),
            "Command desktop_set_unread not allowed by ACL");
  EXPECT_EQ(rejection(request("desktop_info", "https://elsewhere.example")),
            "Command desktop_info not allowed by ACL");
  EXPECT_TRUE(desktop_.badges.empty());
}

TEST_F(HandleRequest, RefusesBeforeLookingAtTheBody) {
  // The body is broken too, yet the answer speaks of access only. Parsing first would give an
  // "invalid args" text instead.
  EXPECT_EQ(rejection(request("desktop_info", "https://elsewhere.example", "{broken")),
            "Command desktop_info not allowed by ACL");
}

TEST_F(HandleRequest, AGrantedNameWithoutHandlerIsNotFound) {
  EXPECT_EQ(rejection(request("desktop_made_up", "brenvale://localhost")), "Command desktop_made_up not found");
}

TEST_F(HandleRequest, AGrantedCommandRuns) {
  Reply reply = request("desktop_target", "https://app.brenvale.com");
  EXPECT_TRUE(reply.resolved);
  EXPECT_EQ(reply.json, R"("https://app.brenvale.com")");
}

TEST_F(HandleRequest, NamesThatAreNotUtf8StillGiveValidJson) {
  Reply reply = request("desktop_\xFF", "brenvale://localhost");
  // The byte FF cannot stand in JSON text, so the reply carries the replacement character U+FFFD
  // in its place. Without that, rejection() could not parse the reply.
  EXPECT_EQ(rejection(reply), "Command desktop_\uFFFD not allowed by ACL");
}

TEST(Records, SerialiseWithoutWhitespaceInTheirFieldOrder) {
  EXPECT_EQ(to_json(DesktopInfo{"2.0.0-rc.1", "linux", "http://x", false}),
            R"({"version":"2.0.0-rc.1","platform":"linux","target":"http://x","autostart":false})");
  EXPECT_EQ(to_json(OfflineKit{"p\"", "u\n", "{}"}), R"({"player":"p\"","ui":"u\n","animation":"{}"})");
  EXPECT_EQ(to_json(OpenRoutePayload{"/chat/7"}), R"({"route":"/chat/7"})");
  // A missing route is written as null; the key itself stays, so the page can count on finding it.
  EXPECT_EQ(to_json(OpenRoutePayload{std::nullopt}), R"({"route":null})");
  EXPECT_EQ(json_string("a \"b\" \\ \x01"), R"("a \"b\" \\ \u0001")");
}

// The page's origin and the event's name stay strings, whatever they hold.
TEST(Records, EventDeliveryKeepsTheOriginAndTheNameInTheirStrings) {
  // The first two arguments are plain text and are quoted by the function. The third goes into the
  // script as it is, so the caller has to pass finished JSON.
  const std::string script = event_delivery_script("null\"||1||\"", "x\");alert(1);(\"", "null");
  EXPECT_NE(script.find(R"(!=="null\"||1||\"")"), std::string::npos) << script;
  // The quotes in the name come out escaped, so the string ends only where the writer closes it
  // and alert(1) remains text.
  EXPECT_NE(script.find(R"(__deliver("x\");alert(1);(\"",null))"), std::string::npos) << script;
}

TEST(Records, JsonStringsRoundTripEveryAsciiByteAndUnicode) {
  std::string text;
  // Appends one character at a time because the first one is the zero byte, at which a C string
  // would end.
  for (int c = 0; c < 0x80; ++c) text += static_cast<char>(c);
  text += "\u00e9\u2014\U0001F600";
  EXPECT_EQ(json::parse(json_string(text)).get<std::string>(), text);
  // Of these two control characters only 1F needs an escape. JSON asks for one below 20 hex, so 7F
  // is written as it is.
  EXPECT_EQ(json_string("\x7f\x1f"), "\"\x7f\\u001f\"");
}

TEST(Records, JsonStringsReplaceBytesThatAreNotUtf8) {
  // FF can never occur in UTF-8, and C3 starts a two-byte sequence that the text breaks off; each
  // gives one U+FFFD. The literal is split because b is a hex digit and would otherwise be read as
  // part of \xFF.
  EXPECT_EQ(json_string("a\xFF" "b\xC3"), "\"a\uFFFDb\uFFFD\"");
  // These three bytes would encode the surrogate D800, which UTF-8 forbids. They are replaced byte
  // by byte, hence three characters.
  EXPECT_EQ(json_string("\xED\xA0\x80"), "\"\uFFFD\uFFFD\uFFFD\"");
}

struct AsciiCase {
  const char* name;
  std::string text;
  std::string written;
};

class AsciiJson : public ::testing::TestWithParam<AsciiCase> {};

TEST_P(AsciiJson, EscapesEverythingBeyondAscii) {
  const AsciiCase& c = GetParam();
  std::string out;
  // Appends to what the string already holds, so it starts out empty here.
  append_json_string(out, c.text, JsonCharset::ascii);
  EXPECT_EQ(out, c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Records, AsciiJson,
    ::testing::Values(
        AsciiCase{"AsciiAsItIs", "a \"b\"\n", R"("a \"b\"\n")"},
        AsciiCase{"Latin1", "caf\u00e9", R"("caf\u00e9")"},
        AsciiCase{"BasicPlane", "wait\u2026 \u2014", R"("wait\u2026 \u2014")"},
        AsciiCase{"BeyondTheBasicPlaneAsASurrogatePair", "\U0001F600", R"("\ud83d\ude00")"},
        AsciiCase{"LastCodePoint", "\U0010FFFF", R"("\udbff\udfff")"},
        AsciiCase{"NotUtf8", "a\xFF" "b\xED\xA0\x80", R"("a\ufffdb\ufffd\ufffd\ufffd")"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Records, AsciiJsonParsesBackToTheText) {
  const std::string text = "\u00e9\u2014\U0001F600 \"\\\x01";
  std::string out;
  append_json_string(out, text, JsonCharset::ascii);
  // The escapes change only the spelling: a JSON parser has to join the surrogate pair and return
  // the original UTF-8 text.
  EXPECT_EQ(json::parse(out).get<std::string>(), text);
}

TEST(Records, TheOfflineKitIsWrittenInAscii) {
  // The ellipsis comes out as an escape although json_string() leaves valid UTF-8 alone, so this
  // record has to ask for the ASCII form itself.
  EXPECT_EQ(to_json(OfflineKit{"p", "wait\u2026", "{}"}),
            R"({"player":"p","ui":"wait\u2026","animation":"{}"})");
}

}  // namespace
}  // namespace brenvale::bridge
