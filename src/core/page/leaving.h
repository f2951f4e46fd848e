// What happens to an address that the main window will not show itself: web addresses go to
// the default browser, other schemes (mailto:, tel:, sms: ...) to the desktop's handler for
// them, and the schemes that only make sense inside a page are never handed out. Each
// address is handed out once, however many times the engine asks about it, and only as often
// as the person at the window asked: once per press of theirs, and without one, once in a
// while for the whole window.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brenvale::core {

enum class HandOut {
  none,            // never leaves the program (file:, data:, javascript:, blob:, about:, ours)
  browser,         // http and https: the default browser
  scheme_handler,  // any other scheme: the desktop's default handler for it
};

// The URL's scheme in lower case, without the ":"; empty when the text starts with none.
std::string scheme_of(std::string_view url);

HandOut hand_out_for(std::string_view url);

// What a navigation in any frame does, before the engine tells which frame it is in: frames
// may load whatever the web may show, the main frame is checked when its response arrives.
enum class FrameNavigation { load, hand_out, refuse };
FrameNavigation frame_navigation(std::string_view url);

// Remembers what was handed out lately so that a repeated decision or a page asking again
// and again opens the address once.
class HandOutOnce {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kWindow{3000};
  static constexpr std::size_t kRemembered = 64;

  // True the first time `url` comes within the window; false for a repeat.
  bool first(std::string_view url, Clock::time_point now);
  // Whether `url` was handed out within the window, without counting this as a time.
  bool recent(std::string_view url, Clock::time_point now) const;

 private:
  std::deque<std::pair<std::string, Clock::time_point>> recent_;
};

// The presses of keys and buttons (and touches) that the window received from the user, as
// the window itself saw them before any page did: what counts as a person asking.
class UserInput {
 public:
  using Clock = std::chrono::steady_clock;

  void pressed(Clock::time_point now) {
    last_ = now;
    unspent_ = true;
  }
  std::optional<Clock::time_point> last() const { return last_; }
  // True once for the latest press: the first launch it leads to spends it.
  bool spend() { return std::exchange(unspent_, false); }

 private:
  std::optional<Clock::time_point> last_;
  bool unspent_ = false;
};

// How often pages may make the program start another program. A navigation or window that
// the engine marks as following a user gesture launches once per press of the user's; one
// without a gesture launches at most once in kWithoutGesture for the whole window (a panel
// server's redirect after an unclicked link, a mailto: after a search). Everything else is
// dropped: a page cannot start programs in a loop.
class HandOutBudget {
 public:
  using Clock = std::chrono::steady_clock;
  // Long enough that a page asking in a loop starts a handful of programs a minute at most;
  // short enough that the next honest hand-out without a click (a redirect, a mailto: after
  // a search) is not lost.
  static constexpr std::chrono::seconds kWithoutGesture{10};

  enum class Grant {
    launch,         // go ahead
    repeat,         // the same address was handed out just now (the engine asked again)
    gesture_spent,  // the press behind this gesture already launched something
    too_soon,       // no gesture, and one launch without a gesture came just now
  };

  Grant ask(std::string_view url, bool user_gesture, UserInput& input, Clock::time_point now);

 private:
  HandOutOnce once_;
  std::optional<Clock::time_point> last_without_gesture_;
};

// Whether the navigations the engine asked about lately followed a user gesture, by address:
// the engine tells it with the navigation, and a main frame's response or redirect that is
// then handed out asks for it again.
class NavigationGestures {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kKept{60};
  static constexpr std::size_t kRemembered = 64;

  void asked(std::string_view url, bool user_gesture, Clock::time_point now);
  // False for an address asked about by no navigation lately.
  bool user_gesture(std::string_view url, Clock::time_point now) const;

 private:
  struct Asked {
    std::string url;
    bool user_gesture;
    Clock::time_point when;
  };
  std::deque<Asked> asked_;
};

}  // namespace brenvale::core
