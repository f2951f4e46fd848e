/*
 * Checks how an address is judged from two sides: what kind of page it is for this program, and
 * where it goes if it must leave the program. The first side builds a PagePlaces from the panel
 * URL, the allow-list and the sign-in origins. The second needs the address alone. The last tests
 * cover HandOutOnce, which keeps repeated requests for one address from opening it again and
 * again.
 */
#include <gtest/gtest.h>

#include "core/page/leaving.h"
#include "core/page/places.h"

namespace brenvale::core {
namespace {

config::AllowList allow_list() {
  config::AllowList list;
  // The entry marked true stands for the built-in pages and has no pattern; the others name remote
  // origins.
  list.commands["desktop_info"] = {
      {true, "", "main"},
      {false, "https://app.brenvale.com/*", "main"},
      {false, "http://localhost:5173/*", "main"},
      {false, "http://127.0.0.1:5173/*", "main"},
  };
  // The same origins under a second command, so the code has duplicates to remove when it gathers
  // them.
  list.commands["desktop_target"] = list.commands["desktop_info"];
  return list;
}

// The lists are shared by all cases, so a case varies just the panel URL. They are static and
// outlive the object returned.
PagePlaces places(std::string_view panel_url = "https://app.brenvale.com") {
  static const config::AllowList list = allow_list();
  static const std::vector<std::string> sign_in = {"https://login.example", "http://127.0.0.1:5174"};
  return PagePlaces(panel_url, list, sign_in);
}

struct PlaceCase {
  const char* name;
  const char* panel_url;
  const char* url;
  PageKind kind;
};

class PagePlacesTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PagePlacesTest, Classifies) {
  const PlaceCase& c = GetParam();
  EXPECT_EQ(places(c.panel_url).classify(c.url), c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PagePlacesTest,
    ::testing::Values(
        PlaceCase{"StartScreen", "https://app.brenvale.com", "brenvale://localhost/index.html", PageKind::built_in},
        PlaceCase{"AssetSchemeOtherHost", "https://app.brenvale.com", "brenvale://evil/index.html", PageKind::foreign},
        PlaceCase{"AssetSchemeWithPort", "https://app.brenvale.com", "brenvale://localhost:1/", PageKind::foreign},
        PlaceCase{"DefaultPanel", "https://app.brenvale.com", "https://app.brenvale.com/mail/inbox", PageKind::panel},
        PlaceCase{"DefaultPanelUpperCaseHost", "https://app.brenvale.com", "https://APP.brenvale.com/", PageKind::panel},
        PlaceCase{"DefaultPanelOverHttp", "https://app.brenvale.com", "http://app.brenvale.com/", PageKind::foreign},
        PlaceCase{"DevServer", "https://app.brenvale.com", "http://127.0.0.1:5173/index.html?x", PageKind::panel},
        PlaceCase{"DevHostOtherPort", "https://app.brenvale.com", "http://127.0.0.1:5175/", PageKind::foreign},
        PlaceCase{"PanelFromEnvironment", "http://panel.test:8080/app", "http://panel.test:8080/other", PageKind::panel},
        PlaceCase{"PanelFromEnvironmentOtherPort", "http://panel.test:8080", "http://panel.test:8081/", PageKind::foreign},
        PlaceCase{"PanelUrlNoUrl", "not a url", "https://app.brenvale.com/", PageKind::panel},
        PlaceCase{"SignIn", "https://app.brenvale.com", "https://login.example/authorize?x=1", PageKind::sign_in},
        PlaceCase{"SignInTestOrigin", "https://app.brenvale.com", "http://127.0.0.1:5174/login", PageKind::sign_in},
        PlaceCase{"SignInLookAlike", "https://app.brenvale.com", "https://login.example.evil/", PageKind::foreign},
        PlaceCase{"Credentials", "https://app.brenvale.com", "https://user@app.brenvale.com/", PageKind::foreign},
        PlaceCase{"Foreign", "https://app.brenvale.com", "https://example.com/", PageKind::foreign},
        PlaceCase{"AboutBlank", "https://app.brenvale.com", "about:blank", PageKind::foreign},
        PlaceCase{"DataUrl", "https://app.brenvale.com", "data:text/html,hi", PageKind::foreign},
        PlaceCase{"FileUrl", "https://app.brenvale.com", "file:///etc/passwd", PageKind::foreign},
        PlaceCase{"NotAUrl", "https://app.brenvale.com", "app.brenvale.com", PageKind::foreign}),
    [](const auto& info) { return info.param.name; });

// Showing a page and trusting it are separate questions. Code that hands out rights has to ask
// trusted(), since main_frame_may_show() also says yes to sign-in pages.
TEST(PagePlacesTrust, SignInPagesMayBeShownButAreNotTrusted) {
  const PagePlaces p = places();
  EXPECT_TRUE(p.main_frame_may_show("https://login.example/"));
  EXPECT_FALSE(p.trusted("https://login.example/"));
  EXPECT_TRUE(p.trusted("brenvale://localhost/index.html"));
  EXPECT_TRUE(p.trusted("https://app.brenvale.com/"));
  EXPECT_FALSE(p.main_frame_may_show("https://example.com/"));
}

// One address, two answers: where it goes when handed out, and what a frame does when it navigates
// there.
struct HandOutCase {
  const char* name;
  const char* url;
  HandOut hand_out;
  FrameNavigation frame;
};

class HandOutTest : public ::testing::TestWithParam<HandOutCase> {};

TEST_P(HandOutTest, DecidesWhereTheAddressGoes) {
  const HandOutCase& c = GetParam();
  EXPECT_EQ(hand_out_for(c.url), c.hand_out);
  EXPECT_EQ(frame_navigation(c.url), c.frame);
}

// The two answers differ on purpose. A web address goes to the browser when handed out but simply
// loads in a frame; data, blob, about and javascript load in a frame and are not handed out at
// all. Mail and phone links leave by their handler either way. Files, the IPC scheme, addresses
// with a space or line break, and text without a scheme are refused on both sides. Schemes are
// compared without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandOutTest,
    ::testing::Values(
        HandOutCase{"Https", "https://example.com/x", HandOut::browser, FrameNavigation::load},
        HandOutCase{"HttpUpperCase", "HTTP://example.com/", HandOut::browser, FrameNavigation::load},
        HandOutCase{"Mailto", "mailto:ada@example.com?subject=Hi", HandOut::scheme_handler, FrameNavigation::hand_out},
        HandOutCase{"Tel", "tel:+15551234", HandOut::scheme_handler, FrameNavigation::hand_out},
        HandOutCase{"Sms", "sms:+15551234", HandOut::scheme_handler, FrameNavigation::hand_out},
        HandOutCase{"OtherScheme", "zoommtg://join?x=1", HandOut::scheme_handler, FrameNavigation::hand_out},
        HandOutCase{"WithSpace", "mailto:a b", HandOut::none, FrameNavigation::refuse},
        HandOutCase{"WithNewline", "tel:1\n2", HandOut::none, FrameNavigation::refuse},
        HandOutCase{"File", "file:///etc/passwd", HandOut::none, FrameNavigation::refuse},
        HandOutCase{"FileUpperCase", "FILE:///etc/passwd", HandOut::none, FrameNavigation::refuse},
        HandOutCase{"Data", "data:text/html,x", HandOut::none, FrameNavigation::load},
        HandOutCase{"Javascript", "javascript:alert(1)", HandOut::none, FrameNavigation::load},
        HandOutCase{"Blob", "blob:https://app.brenvale.com/1", HandOut::none, FrameNavigation::load},
        HandOutCase{"About", "about:blank", HandOut::none, FrameNavigation::load},
        HandOutCase{"AssetScheme", "brenvale://localhost/index.html", HandOut::none, FrameNavigation::load},
        HandOutCase{"IpcScheme", "brenvale-ipc://localhost/desktop_info", HandOut::none, FrameNavigation::refuse},
        HandOutCase{"ViewSource", "view-source:https://x/", HandOut::none, FrameNavigation::refuse},
        HandOutCase{"NoScheme", "example.com/x", HandOut::none, FrameNavigation::refuse},
        HandOutCase{"Empty", "", HandOut::none, FrameNavigation::refuse}),
    [](const auto& info) { return info.param.name; });

TEST(PagePlacesOwnOrigins, TheBuiltInPagesThePanelAndThePlainAllowListOrigins) {
  // The panel URL is in the allow-list as well, and two commands list it, yet it appears once.
  EXPECT_EQ(places().own_origins(),
            (std::vector<std::string>{"brenvale://localhost", "https://app.brenvale.com",
                                      "http://localhost:5173", "http://127.0.0.1:5173"}));
  // A panel from elsewhere comes second, without its path, and the allow-list origins stay behind
  // it.
  EXPECT_EQ(places("http://192.168.1.5:8080/panel").own_origins(),
            (std::vector<std::string>{"brenvale://localhost", "http://192.168.1.5:8080",
                                      "https://app.brenvale.com", "http://localhost:5173",
                                      "http://127.0.0.1:5173"}));
}

// The wait runs from the opening at t0 and is not extended by requests in between: the one at 2900
// ms is turned down, and 3100 ms is accepted although it comes just 200 ms later. A different
// address has a wait of its own.
TEST(HandOutOnce, OpensAnAddressOnceWhileItIsRepeated) {
  using namespace std::chrono_literals;
  HandOutOnce once;
  const auto t0 = HandOutOnce::Clock::time_point{} + 1h;
  EXPECT_TRUE(once.first("https://example.com/", t0));
  EXPECT_FALSE(once.first("https://example.com/", t0 + 10ms));      // the engine asks again
  EXPECT_TRUE(once.first("https://example.com/other", t0 + 20ms));  // another address
  EXPECT_FALSE(once.first("https://example.com/", t0 + 2900ms));
  EXPECT_TRUE(once.first("https://example.com/", t0 + 3100ms));     // asked for again later
}

TEST(HandOutOnce, ForgetsTheOldestWhenFull) {
  HandOutOnce once;
  const auto t0 = HandOutOnce::Clock::time_point{};
  // One address more than fits, so adding the last pushes out number 0. All share the time t0,
  // which leaves age out of it.
  for (std::size_t i = 0; i < HandOutOnce::kRemembered + 1; ++i) {
    EXPECT_TRUE(once.first("https://example.com/" + std::to_string(i), t0));
  }
  // Number 0 counts as new and takes a place again, pushing out number 1; number 5 is still
  // remembered.
  EXPECT_TRUE(once.first("https://example.com/0", t0));
  EXPECT_FALSE(once.first("https://example.com/5", t0));
}

}  // namespace
}  // namespace brenvale::core
