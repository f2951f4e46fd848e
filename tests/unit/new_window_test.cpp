/*
 * Decides what happens when a page asks for a new window: a sign-in popup, a hand-out or a
 * refusal. The outcome depends on the page that asks, the address it wants and the number of
 * popups already open. Two smaller groups check which pages such a popup may show later and how
 * the size a page asks for is brought into range. All tests that need page origins get them from
 * places().
 */
#include <gtest/gtest.h>

#include "core/page/new_window.h"

namespace brenvale::core {
namespace {

// The list and the sign-in origins are static, so they outlive every PagePlaces returned from
// here.
PagePlaces places() {
  static const config::AllowList list = [] {
    config::AllowList l;
    l.commands["desktop_info"] = {{true, "", "main"}, {false, "https://app.brenvale.com/*", "main"}};
    return l;
  }();
  // Two origins, one of them plain http on a local port, so the tests cover more than https
  // addresses.
  static const std::vector<std::string> sign_in = {"https://login.example", "http://127.0.0.1:5174"};
  return PagePlaces("https://app.brenvale.com", list, sign_in);
}

constexpr const char* kPanel = "https://app.brenvale.com/mail";
constexpr const char* kSignIn = "https://login.example/authorize?client=brenvale";

// popups_open counts the popups there before this request. With kMaxSignInPopups - 1 open the
// request still gets the last place; with kMaxSignInPopups open it is refused.
struct NewWindowCase {
  const char* name;
  const char* opener;
  const char* target;
  std::size_t popups_open;
  NewWindow expected;
};

class NewWindowTest : public ::testing::TestWithParam<NewWindowCase> {};

TEST_P(NewWindowTest, Decides) {
  const NewWindowCase& c = GetParam();
  EXPECT_EQ(new_window_for(places(), c.opener, c.target, c.popups_open), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewWindowTest,
    ::testing::Values(
        NewWindowCase{"PanelOpensSignIn", kPanel, kSignIn, 0, NewWindow::sign_in_popup},
        NewWindowCase{"PanelOpensTestSignInOrigin", kPanel, "http://127.0.0.1:5174/login", 0, NewWindow::sign_in_popup},
        NewWindowCase{"SignInPopupOpensSignIn", "https://login.example/step1", kSignIn, 1, NewWindow::sign_in_popup},
        NewWindowCase{"LastPopupAllowed", kPanel, kSignIn, kMaxSignInPopups - 1, NewWindow::sign_in_popup},
        NewWindowCase{"TooManyPopups", kPanel, kSignIn, kMaxSignInPopups, NewWindow::refuse},
        NewWindowCase{"PanelOpensForeign", kPanel, "https://example.com/", 0, NewWindow::hand_out},
        NewWindowCase{"PanelOpensItself", kPanel, "https://app.brenvale.com/chat", 0, NewWindow::hand_out},
        NewWindowCase{"PanelOpensSignInLookAlike", kPanel, "https://login.example.evil/", 0, NewWindow::hand_out},
        NewWindowCase{"PanelOpensSignInOverHttp", kPanel, "http://login.example/", 0, NewWindow::hand_out},
        NewWindowCase{"PanelOpensBlank", kPanel, "about:blank", 0, NewWindow::hand_out},
        NewWindowCase{"PanelOpensMailto", kPanel, "mailto:ada@example.com", 0, NewWindow::hand_out},
        NewWindowCase{"ForeignPageOpensSignIn", "https://example.com/", kSignIn, 0, NewWindow::hand_out},
        NewWindowCase{"StartScreenOpensSignIn", "brenvale://localhost/index.html", kSignIn, 0, NewWindow::hand_out},
        NewWindowCase{"NoDocumentYetOpensSignIn", "", kSignIn, 0, NewWindow::hand_out}),
    [](const auto& info) { return info.param.name; });

// The panel is among the permitted places because a sign-in ends with a return to it, as in the
// callback address below. Built-in pages stay out although they belong to the program.
TEST(SignInPopupPlaces, SignInAndPanelOnly) {
  const PagePlaces p = places();
  EXPECT_TRUE(sign_in_popup_may_show(p, kSignIn));
  EXPECT_TRUE(sign_in_popup_may_show(p, "https://app.brenvale.com/auth/callback?code=1"));
  EXPECT_FALSE(sign_in_popup_may_show(p, "brenvale://localhost/index.html"));
  EXPECT_FALSE(sign_in_popup_may_show(p, "https://example.com/"));
  EXPECT_FALSE(sign_in_popup_may_show(p, "about:blank"));
}

// width and height are what the page asked for; zero or less means it did not ask.
struct SizeCase {
  const char* name;
  int width, height;
  int expected_width, expected_height;
};

class PopupSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PopupSizeTest, Sizes) {
  const SizeCase& c = GetParam();
  const PopupSize size = sign_in_popup_size(c.width, c.height);
  EXPECT_EQ(size.width, c.expected_width);
  EXPECT_EQ(size.height, c.expected_height);
}

// Each dimension is settled by itself: 480 by 0 keeps the width of 480 and takes the default
// height. A size asked for is then held between the minimum and the maximum, so 10 by 10 grows and
// 5000 by 4000 shrinks, while 500 by 600 passes as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, PopupSizeTest,
    ::testing::Values(SizeCase{"NotAsked", 0, 0, kDefaultPopupSize.width, kDefaultPopupSize.height},
                      SizeCase{"Negative", -5, -1, kDefaultPopupSize.width, kDefaultPopupSize.height},
                      SizeCase{"Asked", 500, 600, 500, 600},
                      SizeCase{"OnlyWidthAsked", 480, 0, 480, kDefaultPopupSize.height},
                      SizeCase{"TooSmall", 10, 10, kMinPopupSize.width, kMinPopupSize.height},
                      SizeCase{"TooLarge", 5000, 4000, kMaxPopupSize.width, kMaxPopupSize.height}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brenvale::core
