#include "core/page/policy.h"

#include <array>

#include "core/page/leaving.h"
#include "core/page/new_window.h"

namespace brenvale::core {
namespace {

using Vote = std::optional<PolicyVerdict>;

bool is_response(const PolicyQuestion& q) { return q.kind == PolicyKind::response; }

PolicyVerdict answer(PolicyAnswer answer) {
  PolicyVerdict verdict;
  verdict.answer = answer;
  return verdict;
}

// The engine opens a file or link dropped outside the page's drop zones in the main frame;
// the window never goes there, nor hands it out.
Vote dropped(const PolicyQuestion& q, const PolicyContext& c) {
  if (q.kind != PolicyKind::navigation || !c.drops || !c.drops->from_drop(q.url, c.now)) return {};
  return answer(PolicyAnswer::ignore);
}

// mailto:, tel: and the like go to their program from any frame; file:, the program's own
// schemes and the like go nowhere. The web's own addresses are decided further down.
Vote schemes(const PolicyQuestion& q, const PolicyContext&) {
  if (q.kind != PolicyKind::navigation) return {};
  switch (frame_navigation(q.url)) {
    case FrameNavigation::load: return {};
    case FrameNavigation::hand_out: return answer(PolicyAnswer::hand_out);
    case FrameNavigation::refuse: break;
  }
  return answer(PolicyAnswer::ignore);
}

// No second browser window: a sign-in popup, or the address handed out.
Vote new_window(const PolicyQuestion& q, const PolicyContext& c) {
  if (q.kind != PolicyKind::new_window) return {};
  switch (new_window_for(c.places, c.shown, q.url, c.popups_open)) {
    case NewWindow::sign_in_popup: return answer(PolicyAnswer::popup);
    case NewWindow::hand_out: return answer(PolicyAnswer::hand_out);
    case NewWindow::refuse: break;
  }
  return answer(PolicyAnswer::ignore);
}

// A response that a frame would save: only a built-in or panel document asking for a file
// of its own origin downloads; a frame of another origin (whoever made the frame, and
// wherever its address redirected) writes nothing.
Vote frame_download(const PolicyQuestion& q, const PolicyContext& c) {
  if (!is_response(q) || q.main_frame || !q.would_download) return {};
  const bool own = c.role == ViewRole::main_window && c.places.trusted(q.url) &&
                   q.fetch_site == FetchSite::same_origin;
  return answer(own ? PolicyAnswer::engine : PolicyAnswer::ignore);
}

// The main frame's document: the last point at which a place the window may not show is
// stopped, whatever way it came (script, link, form, a server's redirect, a frame navigating
// the top). Other web addresses go to the browser.
Vote main_frame_place(const PolicyQuestion& q, const PolicyContext& c) {
  if (!is_response(q) || !q.main_frame) return {};
  if (c.role == ViewRole::sign_in_popup) {
    if (sign_in_popup_may_show(c.places, q.url)) return {};
    return answer(PolicyAnswer::hand_out);
  }
  switch (c.places.classify(q.url)) {
    case PageKind::built_in:
    case PageKind::panel:
      return {};
    case PageKind::sign_in:
      if (c.trip && c.trip->admits(q, c.places, c.askers, c.now)) return {};
      return answer(PolicyAnswer::ignore);
    case PageKind::foreign:
      break;
  }
  return answer(PolicyAnswer::hand_out);
}

// A file the main frame would save: one of the page's own origin, asked for by a document
// of that origin (or by the program itself).
Vote main_frame_download(const PolicyQuestion& q, const PolicyContext& c) {
  if (!is_response(q) || !q.main_frame || !q.would_download) return {};
  const bool own = c.role == ViewRole::main_window && c.places.trusted(q.url) &&
                   (q.fetch_site == FetchSite::same_origin || q.fetch_site == FetchSite::none);
  return answer(own ? PolicyAnswer::engine : PolicyAnswer::ignore);
}

// Frames may load whatever the web may show. The engine applies a navigation's autoplay
// rule to the whole page, so the one given with the main frame's document holds.
Vote the_web(const PolicyQuestion& q, const PolicyContext& c) {
  PolicyVerdict verdict = answer(PolicyAnswer::engine);
  if (q.kind == PolicyKind::navigation && c.role == ViewRole::main_window && c.allow_list) {
    verdict.autoplay = autoplay_for(asker_of(*c.allow_list, config::origin_of(q.url)));
  }
  return verdict;
}

constexpr std::array kRules = {
    PolicyRule{"a drop on the window", dropped},
    PolicyRule{"schemes of other programs and of none", schemes},
    PolicyRule{"a new window", new_window},
    PolicyRule{"a frame's download", frame_download},
    PolicyRule{"the main frame's place", main_frame_place},
    PolicyRule{"the main frame's download", main_frame_download},
    PolicyRule{"what the web may show", the_web},
};

}  // namespace

FetchSite fetch_site_named(std::optional<std::string_view> header) {
  if (!header) return FetchSite::unknown;
  if (*header == "same-origin") return FetchSite::same_origin;
  if (*header == "same-site") return FetchSite::same_site;
  if (*header == "cross-site") return FetchSite::cross_site;
  if (*header == "none") return FetchSite::none;
  return FetchSite::unknown;
}

std::span<const PolicyRule> policy_rules() { return kRules; }

PolicyVerdict decide_policy(const PolicyQuestion& question, const PolicyContext& context) {
  for (const PolicyRule& rule : kRules) {
    if (auto verdict = rule.vote(question, context)) {
      verdict->rule = rule.name;
      return *verdict;
    }
  }
  return answer(PolicyAnswer::engine);
}

}  // namespace brenvale::core
