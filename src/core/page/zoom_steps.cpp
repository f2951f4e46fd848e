/*
 * Computes the next zoom level by binary search in the step table, which therefore has to stay
 * sorted in ascending order.
 */
#include "core/page/zoom_steps.h"

#include <algorithm>

namespace brenvale::core {

int zoom_after(ZoomCommand command, int percent) {
  switch (command) {
    case ZoomCommand::reset:
      return kDefaultZoomPercent;
    case ZoomCommand::in: {
      // First step strictly above: 100 and 105 both give 110.
      const auto next = std::upper_bound(kZoomStepsPercent.begin(), kZoomStepsPercent.end(), percent);
      return next == kZoomStepsPercent.end() ? std::max(percent, kLargestZoomPercent) : *next;
    }
    case ZoomCommand::out: {
      // First step at or above, so the one before it is strictly below: 105 finds 110 and gives
      // 100.
      const auto first_not_below =
          std::lower_bound(kZoomStepsPercent.begin(), kZoomStepsPercent.end(), percent);
      return first_not_below == kZoomStepsPercent.begin() ? std::min(percent, kSmallestZoomPercent)
                                                          : *(first_not_below - 1);
    }
  }
  return kDefaultZoomPercent;
}

}  // namespace brenvale::core
