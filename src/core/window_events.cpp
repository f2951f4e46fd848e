/*
 * Chooses between letting a window close, minimising it and hiding it; the first-time flag is
 * touched only when hiding, so minimising does not use it up.
 */
#include "core/window_events.h"

#include "core/startup.h"  // kMainWindowLabel

namespace brenvale::core {

ClosePlan plan_close_request(std::string_view label, CloseNoticeFlag& flag,
                             bool tray_host_present) {
  if (label != kMainWindowLabel) return {};
  if (!tray_host_present) return ClosePlan{.cancel_close = true, .minimize = true};
  return ClosePlan{.cancel_close = true, .hide = true, .post_close_notice = flag.set_first_time()};
}

}  // namespace brenvale::core
