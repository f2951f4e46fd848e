/*
 * Checks how a desktop theme is reduced to dark or light, and how a portal's number becomes an
 * optional preference. Each row hands a DesktopTheme to is_dark() and compares the answer. A true
 * first member means dark whatever the names say; otherwise a non-empty third member replaces the
 * theme name, so "Adwaita-dark" with "Adwaita" is light, but with an empty string it stays dark.
 */
#include "core/window/color_scheme.h"

#include <gtest/gtest.h>

#include <string>

namespace brenvale::core {
namespace {

struct SchemeCase {
  // Becomes the last part of the test's name, so it must be unique among the rows and hold only
  // letters, digits and underscores.
  const char* name;
  DesktopTheme theme;
  bool dark;
};

class IsDark : public testing::TestWithParam<SchemeCase> {};

// Each row was held against the engine's prefers-color-scheme (WebKitGTK 2.50 under GTK 3.24).
TEST_P(IsDark, FollowsTheEnginesRule) { EXPECT_EQ(is_dark(GetParam().theme), GetParam().dark); }

INSTANTIATE_TEST_SUITE_P(
    Cases, IsDark,
    testing::Values(
        SchemeCase{"default_theme", {false, "Adwaita", std::nullopt}, false},
        SchemeCase{"prefer_dark", {true, "Adwaita", std::nullopt}, true},
        SchemeCase{"dark_theme_name", {false, "Adwaita-dark", std::nullopt}, true},
        SchemeCase{"dark_suffix_in_capitals", {false, "Foo-Dark", std::nullopt}, true},
        SchemeCase{"dark_in_the_middle", {false, "Foo-dark-blue", std::nullopt}, false},
        SchemeCase{"dark_without_dash", {false, "Foodark", std::nullopt}, false},
        SchemeCase{"variant_in_the_setting_is_only_a_name", {false, "Adwaita:dark", std::nullopt}, false},
        SchemeCase{"gtk_theme_dark_variant", {false, "Adwaita", "Adwaita:dark"}, true},
        SchemeCase{"gtk_theme_dark_name", {false, "Adwaita", "Foo-dark"}, true},
        SchemeCase{"gtk_theme_overrides_a_dark_setting", {false, "Adwaita-dark", "Adwaita"}, false},
        SchemeCase{"gtk_theme_light_variant", {false, "Adwaita", "Adwaita:light"}, false},
        SchemeCase{"empty_gtk_theme_is_unset", {false, "Adwaita-dark", ""}, true},
        SchemeCase{"prefer_dark_over_gtk_theme", {true, "Adwaita", "Adwaita"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty result is not the same as false: 2 is a stated wish for light, while 0 and the unknown
// 7 state no wish.
TEST(PortalColorScheme, OneAsksForDarkTwoForLightTheRestForNothing) {
  EXPECT_EQ(portal_prefers_dark(1), std::optional<bool>(true));
  EXPECT_EQ(portal_prefers_dark(2), std::optional<bool>(false));
  EXPECT_EQ(portal_prefers_dark(0), std::nullopt);
  EXPECT_EQ(portal_prefers_dark(7), std::nullopt);
}

}  // namespace
}  // namespace brenvale::core
