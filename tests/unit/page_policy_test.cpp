// The rules that answer the engine's policy decisions, for the main window and a sign-in
// popup: each case is what the engine would ask and what the program knows at that moment.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "core/page/new_window.h"
#include "core/page/policy.h"

namespace brenvale::core {
namespace {

using namespace std::chrono_literals;
using Clock = PolicyContext::Clock;

// The three origins share a host and differ only in port, so a browser counts them as the same
// site but as different origins. That is why the stranger cases below carry same_site, and only
// the third.example case carries cross_site.
constexpr const char* kPanel = "http://127.0.0.1:5173";
constexpr const char* kSignIn = "http://127.0.0.1:5174";
constexpr const char* kStranger = "http://127.0.0.1:40000";
// A fixed moment in place of the real clock, so no case depends on when it runs. It lies ten hours
// after the epoch because the cases subtract the age of a drop or a sign-in trip from it.
const Clock::time_point kNow = Clock::time_point{} + 10h;

// Built once and kept for the whole run, so the pointers that the contexts take to it stay valid.
// The pattern repeats the address of kPanel literally: change the port in one and the other has to
// follow.
const config::AllowList& allow_list() {
  static const config::AllowList list = [] {
    config::AllowList l;
    l.commands["desktop_info"] = {{true, "", "main"}, {false, "http://127.0.0.1:5173/*", "main"}};
    return l;
  }();
  return list;
}

// kStranger is in neither the panel's origin nor the sign-in list, which is what makes it foreign.
// The sign-in vector and the allow list are both static, so they outlive the returned object
// whether it copies them or refers to them.
PagePlaces places() {
  static const std::vector<std::string> sign_in = {kSignIn};
  return PagePlaces(kPanel, allow_list(), sign_in);
}

std::string at(const char* origin, const char* path) { return std::string(origin) + path; }

// Fields not set here, such as main_frame and fetch_site, keep the defaults of PolicyQuestion.
PolicyQuestion navigation(std::string url, bool gesture = false) {
  PolicyQuestion q;
  q.kind = PolicyKind::navigation;
  q.url = std::move(url);
  q.user_gesture = gesture;
  return q;
}

// Starts from a navigation with a gesture and then changes the kind, so each new-window case is
// asked as the result of a user's action.
PolicyQuestion new_window(std::string url) {
  PolicyQuestion q = navigation(std::move(url), true);
  q.kind = PolicyKind::new_window;
  return q;
}

// The two flags stand side by side in every case: first whether the main frame asks, then whether
// the engine would download the answer. Leaving out the referer means that the request carried
// none, which the sign-in cases treat differently from a foreign one.
PolicyQuestion response(std::string url, bool main_frame, bool download, FetchSite site,
                        std::optional<std::string> referer = std::nullopt, bool gesture = false) {
  PolicyQuestion q;
  q.kind = PolicyKind::response;
  q.url = std::move(url);
  q.main_frame = main_frame;
  q.would_download = download;
  q.fetch_site = site;
  q.referer = std::move(referer);
  q.user_gesture = gesture;
  return q;
}

// What the program knows besides the question.
struct World {
  // The defaults let a case write {} for a main window with no popups, no strangers, no trip and
  // no drop. Values are positional, so a case that sets a late one must spell out those before it,
  // as DropIsNotOpened does with std::nullopt for the trip.
  World(ViewRole role = ViewRole::main_window, std::size_t popups_open = 0,
        Askers askers = Askers::own, std::optional<Clock::duration> on_sign_in_trip_for = {},
        const char* dropped = nullptr)
      : role(role), popups_open(popups_open), askers(askers),
        on_sign_in_trip_for(on_sign_in_trip_for), dropped(dropped) {}

  ViewRole role;
  std::size_t popups_open;
  Askers askers;
  // An age, not a starting time: 2min stands for a trip that began two minutes before kNow.
  std::optional<Clock::duration> on_sign_in_trip_for;  // the main frame shows a sign-in page
  const char* dropped;                                 // just dropped on the window
};

struct Case {
  const char* name;
  PolicyQuestion question;
  World world;
  PolicyAnswer expected;
};

// Without this, googletest would print a failing parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PolicyRules : public ::testing::TestWithParam<Case> {};

// Puts the drop and trip trackers into the state the World describes, then asks a single question
// at kNow. Only the answer is compared here; the autoplay part of the decision has its own test
// below.
TEST_P(PolicyRules, Answer) {
  const Case& c = GetParam();
  DroppedAddresses drops;
  if (c.world.dropped) {
    // The address is announced while it is being dragged, and the drop itself follows with its
    // time, 100 ms before the question.
    drops.carried({c.world.dropped});
    drops.dropped(kNow - 100ms);
  }
  SignInTrip trip;
  // Committing a sign-in page in the past is how a trip begins, so the tracker goes through its
  // real entry point and started() gives kNow minus the age.
  if (c.world.on_sign_in_trip_for) trip.committed(PageKind::sign_in, kNow - *c.world.on_sign_in_trip_for);
  PolicyContext context{c.world.role, places()};
  context.allow_list = &allow_list();
  context.shown = at(c.world.role == ViewRole::main_window ? kPanel : kSignIn, "/");
  context.popups_open = c.world.popups_open;
  // A popup gets neither tracker, so its cases also run decide_policy with both pointers null.
  context.drops = c.world.role == ViewRole::main_window ? &drops : nullptr;
  context.trip = c.world.role == ViewRole::main_window ? &trip : nullptr;
  context.askers = c.world.askers;
  context.now = kNow;
  EXPECT_EQ(decide_policy(c.question, context).answer, c.expected);
}

constexpr auto kEngine = PolicyAnswer::engine;
constexpr auto kIgnore = PolicyAnswer::ignore;
constexpr auto kHandOut = PolicyAnswer::hand_out;
constexpr auto kPopup = PolicyAnswer::popup;
constexpr auto kSameOrigin = FetchSite::same_origin;
constexpr auto kSameSite = FetchSite::same_site;
constexpr auto kCrossSite = FetchSite::cross_site;
// The popup that asks is itself counted as open, hence 1 and not 0.
const World kPopupWorld{ViewRole::sign_in_popup, 1};
const World kStrangers{ViewRole::main_window, 0, Askers::strangers};

// A navigation is judged mostly by its scheme: web addresses load, schemes of other programs are
// handed out, and file and the bridge's own scheme are ignored. DropIsNotOpened asks for exactly
// the address dropped just before, and that turns a web address into an ignored one. The last
// argument names the tests, so each name must be unique in its suite and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Navigations, PolicyRules,
    ::testing::Values(
        // The engine has not said which frame: frames may load what the web shows.
        Case{"AnyWebAddressLoads", navigation(at(kStranger, "/x")), {}, kEngine},
        Case{"MailtoGoesToItsProgram", navigation("mailto:ada@example.com"), {}, kHandOut},
        Case{"UnknownSchemeGoesToItsProgram", navigation("evil:frame-1"), {}, kHandOut},
        Case{"FileGoesNowhere", navigation("file:///etc/passwd"), {}, kIgnore},
        Case{"BridgeSchemeGoesNowhere", navigation("brenvale-ipc://localhost/x"), {}, kIgnore},
        Case{"DropIsNotOpened", navigation("https://example.org/dropped"),
             {ViewRole::main_window, 0, Askers::own, std::nullopt, "https://example.org/dropped"},
             kIgnore},
        Case{"PopupNavigationLoads", navigation(at(kStranger, "/x")), kPopupWorld, kEngine}),
    [](const auto& info) { return std::string(info.param.name); });

// The limit is inclusive: with kMaxSignInPopups already open, the next sign-in window is ignored,
// not sent to the browser. One open popup does not stop another, as the second case shows.
// Addresses outside the sign-in list leave for the browser, even the panel's own.
INSTANTIATE_TEST_SUITE_P(
    NewWindows, PolicyRules,
    ::testing::Values(
        Case{"SignInOpensAPopup", new_window(at(kSignIn, "/login")), {}, kPopup},
        Case{"SignInFromAPopupOpensAnother", new_window(at(kSignIn, "/next")), kPopupWorld, kPopup},
        Case{"TooManyPopups", new_window(at(kSignIn, "/login")),
             {ViewRole::main_window, kMaxSignInPopups}, kIgnore},
        Case{"AnyOtherGoesToTheBrowser", new_window(at(kStranger, "/x")), {}, kHandOut},
        Case{"ThePanelItselfGoesToTheBrowser", new_window(at(kPanel, "/other")), {}, kHandOut}),
    [](const auto& info) { return std::string(info.param.name); });

// With main_frame false, a page simply shows, while a download passes only when the panel asked
// for its own file. The two PanelFile cases differ in nothing but the fetch site: same_origin goes
// to the engine, same_site is ignored. In a popup even a same-origin download is ignored.
INSTANTIATE_TEST_SUITE_P(
    FrameResponses, PolicyRules,
    ::testing::Values(
        Case{"StrangerPageShows", response(at(kStranger, "/frame"), false, false, kSameSite), {}, kEngine},
        Case{"StrangersOwnAttachment", response(at(kStranger, "/a.txt"), false, true, kSameSite), {}, kIgnore},
        Case{"RedirectedToAThirdSite", response("https://third.example/a.txt", false, true, kCrossSite), {}, kIgnore},
        Case{"PanelFileAskedForByAStranger", response(at(kPanel, "/a.txt"), false, true, kSameSite), {}, kIgnore},
        Case{"PanelFileAskedForByThePanel", response(at(kPanel, "/a.txt"), false, true, kSameOrigin), {}, kEngine},
        Case{"DataOrBlobInAFrame", response("data:application/octet-stream,x", false, true, FetchSite::unknown), {}, kIgnore},
        Case{"PopupFrameDownload", response(at(kSignIn, "/a.txt"), false, true, kSameOrigin), kPopupWorld, kIgnore}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the whole window is at stake, so a foreign page or download goes to the browser instead of
// replacing what is shown. A panel download needs no referer while the fetch site is same_origin.
// A popup may show both the sign-in page and the panel's answer to it, but it downloads nothing.
INSTANTIATE_TEST_SUITE_P(
    MainFrameResponses, PolicyRules,
    ::testing::Values(
        Case{"PanelPage", response(at(kPanel, "/"), true, false, kSameOrigin), {}, kEngine},
        Case{"StartScreen", response("brenvale://localhost/index.html", true, false, FetchSite::none), {}, kEngine},
        Case{"ForeignPageGoesToTheBrowser", response(at(kStranger, "/"), true, false, kSameSite), {}, kHandOut},
        Case{"PanelDownload", response(at(kPanel, "/a.txt"), true, true, kSameOrigin, at(kPanel, "/")), {}, kEngine},
        Case{"PanelDownloadWithoutReferer", response(at(kPanel, "/a.txt"), true, true, kSameOrigin), {}, kEngine},
        Case{"PanelDownloadAskedForByAFrame", response(at(kPanel, "/a.txt"), true, true, kSameSite), kStrangers, kIgnore},
        Case{"ForeignDownloadGoesToTheBrowser", response(at(kStranger, "/a.txt"), true, true, kSameSite), {}, kHandOut},
        Case{"PopupShowsSignIn", response(at(kSignIn, "/login"), true, false, kSameOrigin), kPopupWorld, kEngine},
        Case{"PopupShowsThePanelsAnswer", response(at(kPanel, "/cb"), true, false, kSameSite), kPopupWorld, kEngine},
        Case{"PopupSendsOthersToTheBrowser", response(at(kStranger, "/"), true, false, kSameSite), kPopupWorld, kHandOut},
        Case{"PopupDownloads", response(at(kSignIn, "/a.txt"), true, true, kSameOrigin), kPopupWorld, kIgnore}),
    [](const auto& info) { return std::string(info.param.name); });

// Neighbouring cases differ in one fact each. A missing referer is accepted only while no
// strangers are in the page, and a sign-in page may move the main window by itself only after a
// gesture. A trip two minutes old goes on even with strangers and a sign-in referer; one second
// past kLimit the same request is ignored. A download is refused even when the panel asks.
INSTANTIATE_TEST_SUITE_P(
    SignInRoundTrips, PolicyRules,
    ::testing::Values(
        Case{"ThePanelStartsOne", response(at(kSignIn, "/login"), true, false, kSameSite, at(kPanel, "/")), {}, kEngine},
        Case{"APanelWithoutRefererAndNoStrangers", response(at(kSignIn, "/login"), true, false, kSameSite), {}, kEngine},
        Case{"NoRefererWithStrangersInThePage", response(at(kSignIn, "/login"), true, false, kSameSite), kStrangers, kIgnore},
        Case{"AStrangerStartsNone", response(at(kSignIn, "/login"), true, false, kSameSite, at(kStranger, "/f")), kStrangers, kIgnore},
        Case{"ItsPopupAfterAGesture", response(at(kSignIn, "/login"), true, false, kSameOrigin, at(kSignIn, "/p"), true), {}, kEngine},
        Case{"ASignInPageOnItsOwn", response(at(kSignIn, "/login"), true, false, kSameOrigin, at(kSignIn, "/p"), false), {}, kIgnore},
        Case{"OnTheTripItGoesOn", response(at(kSignIn, "/step2"), true, false, kSameOrigin, at(kSignIn, "/p")),
             {ViewRole::main_window, 0, Askers::strangers, 2min}, kEngine},
        Case{"ALapsedTripTakesNoMore", response(at(kSignIn, "/step2"), true, false, kSameOrigin, at(kSignIn, "/p")),
             {ViewRole::main_window, 0, Askers::strangers, SignInTrip::kLimit + 1s}, kIgnore},
        Case{"ASignInDownloadNever", response(at(kSignIn, "/a.txt"), true, true, kSameSite, at(kPanel, "/")), {}, kIgnore}),
    [](const auto& info) { return std::string(info.param.name); });

// The drop, trip and time fields keep their defaults because only autoplay is read. The program's
// own start screen gets muted_only, just like a stranger.
TEST(PolicyAutoplay, WithSoundOnlyForTheAllowedPanelsDocuments) {
  PolicyContext context{ViewRole::main_window, places()};
  context.allow_list = &allow_list();
  EXPECT_EQ(decide_policy(navigation(at(kPanel, "/")), context).autoplay, Autoplay::with_sound);
  EXPECT_EQ(decide_policy(navigation(at(kStranger, "/")), context).autoplay, Autoplay::muted_only);
  EXPECT_EQ(decide_policy(navigation("brenvale://localhost/index.html"), context).autoplay,
            Autoplay::muted_only);
  // Only the role changes, and the same panel address now gives no autoplay value at all, which is
  // a different result from muted_only.
  context.role = ViewRole::sign_in_popup;
  EXPECT_EQ(decide_policy(navigation(at(kPanel, "/")), context).autoplay, std::nullopt);
}

TEST(SignInTripTest, StartsOnASignInPageAndEndsBackOnThePanel) {
  SignInTrip trip;
  trip.committed(PageKind::sign_in, kNow);
  trip.committed(PageKind::sign_in, kNow + 1min);  // a second page of the trip
  // The second sign-in page must not restart the clock, or a chain of such pages could keep a trip
  // alive past its limit.
  EXPECT_EQ(trip.started(), kNow);
  EXPECT_FALSE(trip.overdue(kNow + SignInTrip::kLimit - 1s));
  // The limit itself already counts as overdue; one second earlier does not.
  EXPECT_TRUE(trip.overdue(kNow + SignInTrip::kLimit));
  trip.committed(PageKind::foreign, kNow + 2min);  // an error page on the way
  EXPECT_EQ(trip.started(), kNow);
  trip.committed(PageKind::panel, kNow + 3min);
  EXPECT_EQ(trip.started(), std::nullopt);
  // With no trip there is nothing to be overdue, however much time has passed.
  EXPECT_FALSE(trip.overdue(kNow + 1h));
}

// Matching is exact and case-sensitive. The value none, which browsers send when the user opened
// the address directly, stays apart from unknown, which covers a missing header and any spelling
// not recognised.
TEST(FetchSiteNamed, ReadsTheEnginesHeader) {
  EXPECT_EQ(fetch_site_named("same-origin"), FetchSite::same_origin);
  EXPECT_EQ(fetch_site_named("same-site"), FetchSite::same_site);
  EXPECT_EQ(fetch_site_named("cross-site"), FetchSite::cross_site);
  EXPECT_EQ(fetch_site_named("none"), FetchSite::none);
  EXPECT_EQ(fetch_site_named("Same-Origin"), FetchSite::unknown);
  EXPECT_EQ(fetch_site_named(std::nullopt), FetchSite::unknown);
}

}  // namespace
}  // namespace brenvale::core
