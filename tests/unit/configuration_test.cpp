/*
 * Pins the values of the built-in configuration and the rules for reading a version text. The
 * configuration tests share one materialised object, reached through built(), and only read it, so
 * their order does not matter. The version tests parse each text, compare the parts and write them
 * back, which must give the same text again.
 */
#include <gtest/gtest.h>

#include "config/config.h"

namespace brenvale::config {
namespace {

const Materialised& built() {
  // The static local runs materialise() once, on first use, and keeps the result until the process
  // ends. The references that the tests take from it therefore stay valid.
  static const auto materialised = materialise();
  return *materialised;
}

TEST(Configuration, CarriesTheShellsIdentity) {
  const Configuration& c = built().config;
  EXPECT_EQ(c.product_name, "Brenvale");
  EXPECT_EQ(c.version_text, "1.0.1");
  EXPECT_EQ(c.version.to_string(), "1.0.1");
  EXPECT_EQ(c.identifier, "com.brenvale.desktop");
  EXPECT_EQ(c.package_name, "brenvale-desktop");
  EXPECT_EQ(c.description, "Brenvale for Windows and macOS");
  EXPECT_FALSE(c.authors.empty());
  EXPECT_EQ(c.default_panel_origin, "https://app.brenvale.com");
  EXPECT_TRUE(c.sign_in_origins.empty()) << "the shipped configuration names no identity provider";
  EXPECT_EQ(c.frontend_dist, "./shell");
}

TEST(Configuration, TheMainWindowIsAHiddenCentredStartScreenWindow) {
  const Configuration& c = built().config;
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowEntry* main = c.window("main");
  // ASSERT rather than EXPECT, because the lines below dereference the pointer.
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->url, "index.html");
  EXPECT_EQ(main->title, "Brenvale");
  EXPECT_EQ(main->width, 1366);
  EXPECT_EQ(main->height, 860);
  EXPECT_EQ(main->min_width, 1024);
  EXPECT_EQ(main->min_height, 640);
  EXPECT_TRUE(main->center);
  EXPECT_EQ(main->background_throttling, "disabled");
  // The rest stays at the defaults.
  EXPECT_TRUE(main->resizable && main->maximizable && main->minimizable && main->closable);
  EXPECT_TRUE(main->focus && main->decorations);
  EXPECT_FALSE(main->fullscreen || main->maximized || main->always_on_top);
}

// A near miss gives null, not the closest window: a different case, a trailing blank and an empty
// label all fail to match "main".
TEST(Configuration, FindsWindowsByExactLabelOnly) {
  const Configuration& c = built().config;
  EXPECT_EQ(c.window("Main"), nullptr);
  EXPECT_EQ(c.window("main "), nullptr);
  EXPECT_EQ(c.window(""), nullptr);
}

TEST(Configuration, PackagingListsTheIconsInOrder) {
  const Packaging& p = built().config.packaging;
  EXPECT_EQ(p.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                "icons/128x128@2x.png", "icons/icon.icns",
                                                "icons/icon.ico"}));
}

TEST(Configuration, TheDefaultWindowIconIs32By32Rgba) {
  const Icon& icon = built().default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 x 32 pixels at 4 bytes each make 4096 bytes.
  EXPECT_EQ(icon.rgba.size(), 4096u);
  bool any_visible = false;
  // Starts at 3 and steps by 4 to visit only the alpha byte of each RGBA pixel. One value other
  // than 0 is enough.
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4) any_visible = any_visible || icon.rgba[i] != 0;
  EXPECT_TRUE(any_visible) << "the icon is fully transparent";
}

struct VersionCase {
  const char* name;
  const char* text;
  bool valid;
  // For an invalid text these numbers and the two strings below are placeholders; the test returns
  // before it compares them.
  unsigned major, minor, patch;
  const char* pre_release;
  const char* build;
};

class SemanticVersionParse : public ::testing::TestWithParam<VersionCase> {};

TEST_P(SemanticVersionParse, ReadsOrRefusesTheText) {
  const VersionCase& c = GetParam();
  auto version = SemanticVersion::parse(c.text);
  ASSERT_EQ(version.has_value(), c.valid);
  if (!c.valid) return;
  EXPECT_EQ(version->major, c.major);
  EXPECT_EQ(version->minor, c.minor);
  EXPECT_EQ(version->patch, c.patch);
  EXPECT_EQ(version->pre_release, c.pre_release);
  EXPECT_EQ(version->build, c.build);
  // Writing the parts back must restore the text, including the dash and the plus, which are not
  // part of pre_release and build.
  EXPECT_EQ(version->to_string(), c.text);
}

// In "1.2.3-rc-1+sha.5114f85" the first dash starts the pre-release and the plus ends it, so the
// second dash belongs to "rc-1". Zeros in front are refused in the three numbers and in a numeric
// pre-release identifier such as "01". 99999999999 does not fit a 32-bit unsigned number, and it
// is refused instead of wrapping round.
INSTANTIATE_TEST_SUITE_P(
    Texts, SemanticVersionParse,
    ::testing::Values(VersionCase{"Plain", "1.0.1", true, 1, 0, 1, "", ""},
                      VersionCase{"PreRelease", "2.10.0-beta.2", true, 2, 10, 0, "beta.2", ""},
                      VersionCase{"Build", "1.0.0+20260101", true, 1, 0, 0, "", "20260101"},
                      VersionCase{"Both", "1.2.3-rc-1+sha.5114f85", true, 1, 2, 3, "rc-1", "sha.5114f85"},
                      VersionCase{"TwoNumbers", "1.0", false, 0, 0, 0, "", ""},
                      VersionCase{"FourNumbers", "1.0.1.2", false, 0, 0, 0, "", ""},
                      VersionCase{"LeadingZero", "01.0.1", false, 0, 0, 0, "", ""},
                      VersionCase{"EmptyPreRelease", "1.0.1-", false, 0, 0, 0, "", ""},
                      VersionCase{"EmptyIdentifier", "1.0.1-a..b", false, 0, 0, 0, "", ""},
                      VersionCase{"NumericPreReleaseLeadingZero", "1.0.1-01", false, 0, 0, 0, "", ""},
                      VersionCase{"BadCharacter", "1.0.1-be_ta", false, 0, 0, 0, "", ""},
                      VersionCase{"Sign", "+1.0.1", false, 0, 0, 0, "", ""},
                      VersionCase{"TooLarge", "99999999999.0.0", false, 0, 0, 0, "", ""},
                      VersionCase{"Blank", " 1.0.1", false, 0, 0, 0, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenvale::config
