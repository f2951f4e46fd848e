/*
 * Holds the addresses of the latest drag and the time of the latest drop separately, and accepts a
 * navigation that fits both. carried() and dropped() must both have run before from_drop() can be
 * true. A match uses nothing up, so repeats within the window match too.
 */
#include "core/page/dropped_addresses.h"

#include <algorithm>

namespace brenvale::core {
namespace {

constexpr std::string_view kSpace = " \t\r\n";

// The engine writes an address without a path with its "/" ("https://a.example" →
// "https://a.example/").
bool same_address(std::string_view dropped, std::string_view url) {
  if (dropped == url) return true;
  const auto authority = dropped.find("://");
  if (authority == std::string_view::npos) return false;
  const bool has_path = dropped.find_first_of("/?#", authority + 3) != std::string_view::npos;
  return !has_path && url.size() == dropped.size() + 1 && url.starts_with(dropped) &&
         url.back() == '/';
}

}  // namespace

void DroppedAddresses::carried(std::vector<std::string> addresses) {
  addresses_ = std::move(addresses);
}

void DroppedAddresses::dropped(Clock::time_point now) { dropped_at_ = now; }

bool DroppedAddresses::from_drop(std::string_view url, Clock::time_point now) const {
  // A navigation exactly 5000 ms after the drop still counts; one timed before it does not.
  if (!dropped_at_ || now < *dropped_at_ || now - *dropped_at_ > kWindow) return false;
  return std::any_of(addresses_.begin(), addresses_.end(),
                     [url](const std::string& dropped) { return same_address(dropped, url); });
}

std::vector<std::string> addresses_in(std::string_view text) {
  std::vector<std::string> found;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const auto first = line.find_first_not_of(kSpace);
    // Leaving blank lines here also guarantees that the trim below finds a last character.
    if (first == std::string_view::npos) continue;
    line = line.substr(first, line.find_last_not_of(kSpace) - first + 1);
    if (line.front() == '#') continue;
    found.emplace_back(line);
  }
  return found;
}

}  // namespace brenvale::core
