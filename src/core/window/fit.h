// Window sizes that fit the screen: a window larger than the work area of its monitor (the
// screen less panels and docks) has edges out of reach, and a minimum size larger than it
// cannot be shrunk to fit. All values are GTK's logical pixels.
#pragma once

#include <cstdint>

namespace brenvale::core {

struct LogicalSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const LogicalSize&) const = default;
};

// Room kept for the window manager's frame around the content (a title bar above it), which
// is not known before the window is shown.
inline constexpr LogicalSize kFrameAllowance{0, 40};

// The largest content that fits `work_area` with the frame allowance; never below 1 × 1.
LogicalSize room_in(LogicalSize work_area);

// `wanted` reduced, side by side, to the room in `work_area`; a work area of 0 (unknown)
// leaves it as it is.
LogicalSize fit_to_work_area(LogicalSize wanted, LogicalSize work_area);

}  // namespace brenvale::core
