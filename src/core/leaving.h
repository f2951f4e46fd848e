// What happens to an address that the main window will not show itself: web addresses go to
// the default browser, other schemes (mailto:, tel:, sms: ...) to the desktop's handler for
// them, and the schemes that only make sense inside a page are never handed out. Each
// address is handed out once, however many times the engine asks about it.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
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

 private:
  std::deque<std::pair<std::string, Clock::time_point>> recent_;
};

}  // namespace brenvale::core
