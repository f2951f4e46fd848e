// What the engine asks before a page moves or a response is shown, as a value, and the rules
// that answer it, in the order written in kPolicyRules: the first rule with an opinion
// decides. The engine asks about a navigation before saying which frame it is in, about a
// new window, and about each frame's response once it has come (saying then whether it is
// the main frame's). The main window and its sign-in popups ask the same rules; what differs
// is in the context.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "config/allow_list.h"
#include "core/page/dropped_addresses.h"
#include "core/page/frames.h"
#include "core/page/permissions.h"
#include "core/page/places.h"
#include "core/page/sign_in_trip.h"

namespace brenvale::core {

enum class PolicyKind {
  navigation,  // in some frame: the engine has not said which
  new_window,  // a link or window.open() asking for a window of its own
  response,    // a frame's response has come; nothing of it is shown yet
};

// Who asked for a request, from the engine's Sec-Fetch-Site header (which page script cannot
// set): the requesting document's origin against the request's.
enum class FetchSite { unknown, none, same_origin, same_site, cross_site };
FetchSite fetch_site_named(std::optional<std::string_view> header);

struct PolicyQuestion {
  PolicyKind kind = PolicyKind::navigation;
  std::string url;               // the request's address (for a response, after redirects)
  bool user_gesture = false;     // the engine's user-gesture flag (for a response: that of the
                                 // navigation it answers)
  bool redirect = false;         // navigation: a server's redirect of a navigation decided before
  bool main_frame = false;       // response: the main frame's own document
  bool would_download = false;   // response: the engine would save it rather than show it
  FetchSite fetch_site = FetchSite::unknown;   // response
  std::optional<std::string> referer;          // response: the engine's Referer header
};

enum class ViewRole { main_window, sign_in_popup };

struct PolicyContext {
  using Clock = std::chrono::steady_clock;

  PolicyContext(ViewRole role, PagePlaces places) : role(role), places(std::move(places)) {}

  ViewRole role;
  PagePlaces places;
  const config::AllowList* allow_list = nullptr;  // for the autoplay rule
  std::string shown;          // what the asking view's main frame shows (a new window's opener)
  std::size_t popups_open = 0;
  const DroppedAddresses* drops = nullptr;  // the main window's; none for a popup
  const SignInTrip* trip = nullptr;         // the main window's; none for a popup
  Askers askers = Askers::unknown;          // who could be asking in the main window's page
  Clock::time_point now{};
};

enum class PolicyAnswer {
  engine,    // the engine's own course: load it, show it, or save it as a download
  ignore,    // nothing happens
  hand_out,  // nothing happens here; the address goes to the desktop's program for it
  popup,     // a sign-in popup: the engine asks for its view next
};

struct PolicyVerdict {
  PolicyAnswer answer = PolicyAnswer::engine;
  std::string_view rule;  // the rule that decided, as the log names it
  // A navigation the engine may load: may its document start media with sound on its own.
  // (The engine applies it to the whole page, whichever frame the navigation is in.)
  std::optional<Autoplay> autoplay;
};

PolicyVerdict decide_policy(const PolicyQuestion& question, const PolicyContext& context);

// The rules in their order, for the log and the tests.
struct PolicyRule {
  std::string_view name;
  std::optional<PolicyVerdict> (*vote)(const PolicyQuestion&, const PolicyContext&);
};
std::span<const PolicyRule> policy_rules();

}  // namespace brenvale::core
