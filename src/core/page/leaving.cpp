#include "core/page/leaving.h"

#include <algorithm>
#include <array>

#include "config/allow_list.h"

namespace brenvale::core {
namespace {

// Schemes that name something inside the engine or this program, or run code: handing
// them to another program would give a page a way to open files or run what it likes.
constexpr std::array<std::string_view, 11> kNeverHandedOut = {
    "file", "data", "javascript", "blob", "about", "filesystem", "view-source", "resource",
    "brenvale", "brenvale-ipc", "webkit-pdfjs-viewer"};

bool is_scheme_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char c) {
  return is_scheme_start(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::string scheme_of(std::string_view url) {
  if (url.empty() || !is_scheme_start(url.front())) return {};
  std::size_t end = 0;
  while (end < url.size() && is_scheme_char(url[end])) ++end;
  if (end == url.size() || url[end] != ':') return {};
  std::string scheme(url.substr(0, end));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return scheme;
}

HandOut hand_out_for(std::string_view url) {
  const std::string scheme = scheme_of(url);
  if (scheme.empty()) return HandOut::none;
  if (scheme == "http" || scheme == "https") return HandOut::browser;
  if (std::find(kNeverHandedOut.begin(), kNeverHandedOut.end(), scheme) != kNeverHandedOut.end()) {
    return HandOut::none;
  }
  // Control characters and spaces have no place in an address another program is given.
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return HandOut::none;
  }
  return HandOut::scheme_handler;
}

FrameNavigation frame_navigation(std::string_view url) {
  const std::string scheme = scheme_of(url);
  if (scheme == "http" || scheme == "https" || scheme == "about" || scheme == "data" ||
      scheme == "blob" || scheme == "javascript" || scheme == config::kAssetScheme) {
    return FrameNavigation::load;
  }
  return hand_out_for(url) == HandOut::scheme_handler ? FrameNavigation::hand_out
                                                      : FrameNavigation::refuse;
}

bool HandOutOnce::first(std::string_view url, Clock::time_point now) {
  while (!recent_.empty() && (now - recent_.front().second >= kWindow ||
                              recent_.size() >= kRemembered)) {
    recent_.pop_front();
  }
  for (const auto& [seen, when] : recent_) {
    if (seen == url) return false;
  }
  recent_.emplace_back(std::string(url), now);
  return true;
}

bool HandOutOnce::recent(std::string_view url, Clock::time_point now) const {
  for (const auto& [seen, when] : recent_) {
    if (seen == url && now - when < kWindow) return true;
  }
  return false;
}

HandOutBudget::Grant HandOutBudget::ask(std::string_view url, bool user_gesture,
                                        UserInput& input, Clock::time_point now) {
  if (once_.recent(url, now)) return Grant::repeat;
  if (user_gesture) {
    if (!input.spend()) return Grant::gesture_spent;
  } else {
    if (last_without_gesture_ && now - *last_without_gesture_ < kWithoutGesture) {
      return Grant::too_soon;
    }
    last_without_gesture_ = now;
  }
  once_.first(url, now);
  return Grant::launch;
}

void NavigationGestures::asked(std::string_view url, bool user_gesture, Clock::time_point now) {
  while (!asked_.empty() &&
         (now - asked_.front().when >= kKept || asked_.size() >= kRemembered)) {
    asked_.pop_front();
  }
  asked_.push_back({std::string(url), user_gesture, now});
}

bool NavigationGestures::user_gesture(std::string_view url, Clock::time_point now) const {
  // The latest word on the address counts: a navigation asked about again without a gesture
  // (a page repeating it in a loop) does not keep the gesture of the first.
  for (auto it = asked_.rbegin(); it != asked_.rend(); ++it) {
    if (it->url == url) return now - it->when < kKept && it->user_gesture;
  }
  return false;
}

}  // namespace brenvale::core
