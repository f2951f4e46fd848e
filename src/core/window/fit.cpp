/*
 * Caps each side of a window on its own at the work area less the frame allowance: 1000 × 500
 * wanted in 800 × 600 gives 800 × 500.
 */
#include "core/window/fit.h"

#include <algorithm>

namespace brenvale::core {

LogicalSize room_in(LogicalSize work_area) {
  return {std::max<std::int64_t>(1, work_area.width - kFrameAllowance.width),
          std::max<std::int64_t>(1, work_area.height - kFrameAllowance.height)};
}

LogicalSize fit_to_work_area(LogicalSize wanted, LogicalSize work_area) {
  if (work_area.width <= 0 || work_area.height <= 0) return wanted;
  const LogicalSize room = room_in(work_area);
  return {std::min(wanted.width, room.width), std::min(wanted.height, room.height)};
}

}  // namespace brenvale::core
