/*
 * Covers the way from a web permission request to its answer. An origin is first placed as
 * built-in, allowed panel or other, using the program's real allow-list; that place, the
 * permission and the notification grant then lead to a decision. The remaining tests check the
 * rule table for completeness, the stricter answers to queries, autoplay, and the list of origins
 * that get a command. Tables made by hand appear where the real list has no suitable entry.
 */
#include <gtest/gtest.h>

#include <set>

#include "config/config.h"
#include "core/page/permissions.h"

namespace brenvale::core {
namespace {

// The allow-list as the program's build resolves it.
const config::AllowList& resolved() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const auto materialised = config::materialise();
  return materialised->allow_list;
}

struct AskerCase {
  const char* name;
  const char* origin;
  Asker expected;
};

class AskerOf : public ::testing::TestWithParam<AskerCase> {};

TEST_P(AskerOf, PlacesTheOrigin) {
  EXPECT_EQ(asker_of(resolved(), GetParam().origin), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Origins, AskerOf,
    ::testing::Values(AskerCase{"BuiltIn", "brenvale://localhost", Asker::built_in},
                      AskerCase{"DefaultPanel", "https://app.brenvale.com", Asker::allowed_panel},
                      AskerCase{"DevelopmentPanel", "http://127.0.0.1:5173", Asker::allowed_panel},
                      AskerCase{"DevelopmentPanelByName", "http://localhost:5173",
                                Asker::allowed_panel},
                      AskerCase{"SameHostOtherPort", "http://127.0.0.1:5174", Asker::other},
                      AskerCase{"SameHostOverHttps", "https://127.0.0.1:5173", Asker::other},
                      AskerCase{"Foreign", "https://evil.example", Asker::other},
                      AskerCase{"Opaque", "null", Asker::other},
                      AskerCase{"Empty", "", Asker::other}),
    [](const auto& info) { return std::string(info.param.name); });

// holds_notification_grant is meant for notifications; rows for other permissions set it to true
// to show that it does not help them.
struct DecisionCase {
  const char* name;
  Permission permission;
  Asker asker;
  bool holds_notification_grant;
  Decision expected;
};

class Decide : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(Decide, FollowsTheTable) {
  const DecisionCase& c = GetParam();
  EXPECT_EQ(decide(c.permission, c.asker, c.holds_notification_grant), c.expected);
}

// Short names keep each row of the table readable as one line.
constexpr auto G = Decision::grant;
constexpr auto R = Decision::refuse;

// Some rows set the inputs against each other to show which one decides. The panel without the
// grant is refused notifications, so the grant decides there; a built-in page with the grant is
// refused the camera, so the place decides there. Where even the panel with the grant is refused,
// no other combination is expected to do better.
INSTANTIATE_TEST_SUITE_P(
    Requests, Decide,
    ::testing::Values(
        DecisionCase{"NotificationsWithTheGrant", Permission::notifications, Asker::allowed_panel, true, G},
        DecisionCase{"NotificationsWithoutTheGrant", Permission::notifications, Asker::other, false, R},
        DecisionCase{"NotificationsFollowTheGrantNotThePlace", Permission::notifications, Asker::allowed_panel, false, R},
        DecisionCase{"CallsOnThePanel", Permission::camera_microphone, Asker::allowed_panel, false, G},
        DecisionCase{"CallsNotOnBuiltInPages", Permission::camera_microphone, Asker::built_in, true, R},
        DecisionCase{"CallsNotElsewhere", Permission::camera_microphone, Asker::other, false, R},
        DecisionCase{"ScreenSharingOnThePanel", Permission::screen_sharing, Asker::allowed_panel, false, G},
        DecisionCase{"ScreenSharingNotElsewhere", Permission::screen_sharing, Asker::other, false, R},
        DecisionCase{"DeviceNamesOnThePanel", Permission::device_info, Asker::allowed_panel, false, G},
        // The engine asks for a frame of another origin as the page around it.
        DecisionCase{"ClipboardReadNotEvenOnThePanel", Permission::clipboard_read, Asker::allowed_panel, true, R},
        DecisionCase{"PointerLockNotEvenOnThePanel", Permission::pointer_lock, Asker::allowed_panel, true, R},
        DecisionCase{"ClipboardReadNotElsewhere", Permission::clipboard_read, Asker::other, false, R},
        DecisionCase{"PointerLockNotElsewhere", Permission::pointer_lock, Asker::other, false, R},
        DecisionCase{"LocationNeverEvenOnThePanel", Permission::geolocation, Asker::allowed_panel, true, R},
        DecisionCase{"DrmNever", Permission::media_key_system, Asker::allowed_panel, true, R},
        DecisionCase{"StorageAccessNever", Permission::website_data_access, Asker::allowed_panel, true, R},
        DecisionCase{"PluginInstallNever", Permission::media_plugins, Asker::allowed_panel, true, R}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PermissionRules, EveryPermissionHasOneRowAndAReason) {
  std::set<Permission> seen;
  for (const PermissionRule& rule : permission_rules()) {
    SCOPED_TRACE(std::string(rule.what));
    // insert() reports false for a value already in the set, which catches a permission with two
    // rows.
    EXPECT_TRUE(seen.insert(rule.permission).second);
    EXPECT_FALSE(rule.why.empty());
    // Nothing beyond what the panel gets goes to another origin.
    EXPECT_EQ(rule.other, Decision::refuse);
  }
  // media_plugins is taken as the last enumerator. Counting starts at zero, so its value plus one
  // is the number of permissions, and with duplicates ruled out above an equal size means that
  // none lacks a row. A permission added after it calls for a change here.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(Permission::media_plugins) + 1);
}

// A query adds one input to the decision: who is present in the page. For notifications, strangers
// turn the panel's grant into a refusal, and unknown askers count as strangers because their
// absence cannot be shown.
TEST(DecideQuery, AStrangerInThePageMayBeAskingAboutNotifications) {
  EXPECT_EQ(decide_query(Permission::notifications, Asker::allowed_panel, true, Askers::own),
            Decision::grant);
  EXPECT_EQ(decide_query(Permission::notifications, Asker::allowed_panel, true, Askers::strangers),
            Decision::refuse);
  EXPECT_EQ(decide_query(Permission::notifications, Asker::allowed_panel, true, Askers::unknown),
            Decision::refuse);
  // The engine answers a frame's camera query itself: the page's own stays the page's.
  EXPECT_EQ(decide_query(Permission::camera_microphone, Asker::allowed_panel, true, Askers::strangers),
            Decision::grant);
}

// Camera and microphone share one permission. Names are matched exactly, so a capital letter is
// enough to miss. Geolocation gets no value here although the enum has it, so a missing value does
// not mean that the permission is unknown to the program.
TEST(PermissionNamed, MapsTheQueryNamesTheProgramAnswers) {
  EXPECT_EQ(permission_named("notifications"), Permission::notifications);
  EXPECT_EQ(permission_named("camera"), Permission::camera_microphone);
  EXPECT_EQ(permission_named("microphone"), Permission::camera_microphone);
  EXPECT_EQ(permission_named("geolocation"), std::nullopt);
  EXPECT_EQ(permission_named("push"), std::nullopt);
  EXPECT_EQ(permission_named("Notifications"), std::nullopt);
}

TEST(Autoplay, WithSoundOnlyOnTheAllowedPanel) {
  EXPECT_EQ(autoplay_for(Asker::allowed_panel), Autoplay::with_sound);
  EXPECT_EQ(autoplay_for(Asker::built_in), Autoplay::muted_only);
  EXPECT_EQ(autoplay_for(Asker::other), Autoplay::muted_only);
}

TEST(OriginsGranted, NotificationsGoToTheBuiltInPagesAndThePanelOrigins) {
  // Vectors compare in order, so the built-in origin has to come first and the rest follow as
  // listed.
  EXPECT_EQ(origins_granted(resolved(), kNotificationCommand),
            (std::vector<std::string>{"brenvale://localhost", "https://app.brenvale.com",
                                      "http://localhost:5173", "http://127.0.0.1:5173"}));
  // A command that no origin is granted gives an empty list.
  EXPECT_TRUE(origins_granted(resolved(), "desktop_bridge_ready").empty());
}

TEST(OriginsGranted, LeavesOutPatternsThatAreNoPlainOrigin) {
  config::AllowList list;
  list.commands["c"] = {{false, "https://a.example/*", "main"},
                        {false, "https://b.example/app/*", "main"},
                        {false, "https://*.example/*", "main"},
                        {false, "https://a.example/*", "main"}};
  EXPECT_EQ(origins_granted(list, "c"), (std::vector<std::string>{"https://a.example"}));
}

}  // namespace
}  // namespace brenvale::core
