#include <gtest/gtest.h>

#include <set>

#include "config/allow_list.h"
#include "config/config.h"

namespace brenvale::config {
namespace {

const AllowList& resolved() {
  static const auto materialised = materialise();
  return materialised->allow_list;
}

const std::set<std::string> kGrantedCommands = {
    "desktop_info", "desktop_notify", "desktop_offline_kit", "desktop_print",
    "desktop_set_app_badge", "desktop_set_autostart", "desktop_set_unread", "desktop_target", "plugin:event|listen", "plugin:event|unlisten",
    "plugin:notification|batch", "plugin:notification|cancel",
    "plugin:notification|check_permissions", "plugin:notification|create_channel",
    "plugin:notification|delete_channel", "plugin:notification|get_active",
    "plugin:notification|get_pending", "plugin:notification|is_permission_granted",
    "plugin:notification|list_channels", "plugin:notification|notify",
    "plugin:notification|permission_state", "plugin:notification|register_action_types",
    "plugin:notification|register_listener", "plugin:notification|remove_active",
    "plugin:notification|remove_listener", "plugin:notification|request_permission",
    "plugin:notification|show"};

TEST(ResolvedAllowList, GrantsExactlyTheTwentySevenCommands) {
  std::set<std::string> commands;
  for (const auto& [command, grants] : resolved().commands) commands.insert(command);
  EXPECT_EQ(commands.size(), 27u);
  EXPECT_EQ(commands, kGrantedCommands);
}

TEST(ResolvedAllowList, EveryCommandHasTheSameFourGrantsForWindowMain) {
  for (const auto& [command, grants] : resolved().commands) {
    SCOPED_TRACE(command);
    ASSERT_EQ(grants.size(), 4u);
    std::set<std::string> contexts;
    for (const Grant& grant : grants) {
      EXPECT_EQ(grant.window, "main");
      contexts.insert(grant.local ? "local" : grant.url_pattern);
      if (grant.local) {
        EXPECT_TRUE(grant.url_pattern.empty());
      }
    }
    EXPECT_EQ(contexts, (std::set<std::string>{"local", "https://app.brenvale.com/*",
                                                "http://localhost:5173/*", "http://127.0.0.1:5173/*"}));
  }
}

struct AccessCase {
  const char* name;
  const char* command;
  const char* origin;
  const char* window;
  bool allowed;
};

class AccessDecision : public ::testing::TestWithParam<AccessCase> {};

TEST_P(AccessDecision, GrantsOnlyTheListedPagesAndWindow) {
  const AccessCase& c = GetParam();
  EXPECT_EQ(allows(resolved(), c.command, Caller{c.origin, c.window}), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Callers, AccessDecision,
    ::testing::Values(
        AccessCase{"BuiltInPage", "desktop_target", "brenvale://localhost", "main", true},
        AccessCase{"BuiltInPageUpperCaseScheme", "desktop_target", "BRENVALE://localhost", "main", true},
        AccessCase{"Panel", "desktop_notify", "https://app.brenvale.com", "main", true},
        AccessCase{"PanelPage", "desktop_notify", "https://app.brenvale.com/mail/inbox?x=1#top", "main", true},
        AccessCase{"PanelUpperCaseHost", "desktop_info", "https://APP.Brenvale.COM", "main", true},
        AccessCase{"PanelDefaultPortWritten", "desktop_info", "https://app.brenvale.com:443", "main", true},
        AccessCase{"PanelPercentEncodedHost", "desktop_info", "https://app%2Ebrenvale.com", "main", true},
        AccessCase{"DevServerLocalhost", "desktop_offline_kit", "http://localhost:5173", "main", true},
        AccessCase{"DevServerLoopback", "desktop_offline_kit", "http://127.0.0.1:5173", "main", true},
        AccessCase{"DevServerLoopbackAsOneNumber", "desktop_info", "http://2130706433:5173", "main", true},
        AccessCase{"DevServerLoopbackInHex", "desktop_info", "http://0x7f.0.0.1:5173", "main", true},
        AccessCase{"DevServerLoopbackShortForm", "desktop_info", "http://127.1:5173", "main", true},
        AccessCase{"DevServerPortWithLeadingZero", "desktop_info", "http://localhost:05173", "main", true},
        AccessCase{"ListenFromPanel", "plugin:event|listen", "https://app.brenvale.com", "main", true},
        AccessCase{"NotificationFromPanel", "plugin:notification|request_permission", "https://app.brenvale.com", "main", true},
        AccessCase{"BridgeReadyFromBuiltInPage", "desktop_bridge_ready", "brenvale://localhost", "main", false},
        AccessCase{"BridgeReadyFromPanel", "desktop_bridge_ready", "https://app.brenvale.com", "main", false},
        AccessCase{"EmitFromPanel", "plugin:event|emit", "https://app.brenvale.com", "main", false},
        AccessCase{"EmitToFromBuiltInPage", "plugin:event|emit_to", "brenvale://localhost", "main", false},
        AccessCase{"WindowCommandFromPanel", "plugin:window|close", "https://app.brenvale.com", "main", false},
        AccessCase{"NameInOtherCase", "Desktop_info", "https://app.brenvale.com", "main", false},
        AccessCase{"NameWithTrailingBlank", "desktop_info ", "https://app.brenvale.com", "main", false},
        AccessCase{"NameMissingLastLetter", "desktop_inf", "https://app.brenvale.com", "main", false},
        AccessCase{"OtherWindow", "desktop_info", "https://app.brenvale.com", "settings", false},
        AccessCase{"WindowLabelInOtherCase", "desktop_info", "brenvale://localhost", "Main", false},
        AccessCase{"OtherHost", "desktop_info", "https://evil.example", "main", false},
        AccessCase{"LongerHostStartingWithPanelHost", "desktop_info", "https://app.brenvale.com.evil.example", "main", false},
        AccessCase{"SubdomainOfPanelHost", "desktop_info", "https://x.app.brenvale.com", "main", false},
        AccessCase{"PanelHostWithoutSubdomain", "desktop_info", "https://brenvale.com", "main", false},
        AccessCase{"PanelHostAsUserinfo", "desktop_info", "https://app.brenvale.com@evil.example", "main", false},
        AccessCase{"PanelHostAsUserinfoWithPort", "desktop_info", "http://localhost:5173@evil.example", "main", false},
        AccessCase{"CredentialsBeforePanelHost", "desktop_info", "https://user:pw@app.brenvale.com", "main", false},
        AccessCase{"TrailingDot", "desktop_info", "https://app.brenvale.com.", "main", false},
        AccessCase{"PanelOverHttp", "desktop_info", "http://app.brenvale.com", "main", false},
        AccessCase{"PanelOnOtherPort", "desktop_info", "https://app.brenvale.com:8443", "main", false},
        AccessCase{"PanelOverWebSocket", "desktop_info", "wss://app.brenvale.com", "main", false},
        AccessCase{"DevServerOverHttps", "desktop_info", "https://localhost:5173", "main", false},
        AccessCase{"DevServerOtherPort", "desktop_info", "http://localhost:5174", "main", false},
        AccessCase{"DevServerDefaultPort", "desktop_info", "http://localhost", "main", false},
        AccessCase{"LoopbackOtherPort", "desktop_info", "http://127.0.0.1:3000", "main", false},
        AccessCase{"OtherLoopbackAddress", "desktop_info", "http://127.0.0.2:5173", "main", false},
        AccessCase{"LoopbackIPv6", "desktop_info", "http://[::1]:5173", "main", false},
        AccessCase{"AssetHostOverHttp", "desktop_info", "http://brenvale.localhost", "main", false},
        AccessCase{"AssetSchemeOtherHost", "desktop_info", "brenvale://evil", "main", false},
        AccessCase{"AssetSchemeWithPort", "desktop_info", "brenvale://localhost:80", "main", false},
        AccessCase{"OpaqueOrigin", "desktop_info", "null", "main", false},
        AccessCase{"NoOrigin", "desktop_info", "", "main", false},
        AccessCase{"FileOrigin", "desktop_info", "file:///home/user/panel.html", "main", false},
        AccessCase{"PortOutOfRange", "desktop_info", "http://localhost:70000", "main", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalOrigin, IsTheAssetSchemesOwnOriginOnly) {
  EXPECT_TRUE(is_local_origin("brenvale://localhost"));
  EXPECT_TRUE(is_local_origin(kLocalOrigin));
  EXPECT_FALSE(is_local_origin("brenvale://localhost.evil"));
  EXPECT_FALSE(is_local_origin("brenvale://user@localhost"));
  EXPECT_FALSE(is_local_origin("http://brenvale.localhost"));
  EXPECT_FALSE(is_local_origin("https://localhost"));
}

TEST(AccessDecisionWildcardWindow, AStarPatternMatchesAnyLabel) {
  AllowList list;
  list.commands["desktop_info"] = {Grant{true, "", "*"}, Grant{false, "https://a.example/*", "pop-*"}};
  EXPECT_TRUE(allows(list, "desktop_info", Caller{"brenvale://localhost", "anything"}));
  EXPECT_TRUE(allows(list, "desktop_info", Caller{"https://a.example", "pop-up"}));
  EXPECT_FALSE(allows(list, "desktop_info", Caller{"https://a.example", "main"}));
}

}  // namespace
}  // namespace brenvale::config
