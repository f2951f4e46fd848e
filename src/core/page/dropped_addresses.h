// What was just dropped on the window. The engine opens a file or link dropped outside the
// page's drop zones in the main frame; the window never goes there (nor hands it out): a
// navigation to an address of the last drop, shortly after it, is the drop's own.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvale::core {

class DroppedAddresses {
 public:
  using Clock = std::chrono::steady_clock;
  // How long after a drop the engine's navigation to it may come (it waits for the data).
  static constexpr std::chrono::milliseconds kWindow{5000};

  // The addresses a drag carries (its text/uri-list, or text that may be one), as they come;
  // a new drag's data replaces the last one's.
  void carried(std::vector<std::string> addresses);
  // The user let go over the window.
  void dropped(Clock::time_point now);
  // True for a navigation to one of the dropped addresses soon after the drop.
  bool from_drop(std::string_view url, Clock::time_point now) const;

 private:
  std::vector<std::string> addresses_;
  std::optional<Clock::time_point> dropped_at_;
};

// The addresses in a text/uri-list (RFC 2483: one a line, "#" lines are comments) or in
// dragged text (each line, trimmed).
std::vector<std::string> addresses_in(std::string_view text);

}  // namespace brenvale::core
