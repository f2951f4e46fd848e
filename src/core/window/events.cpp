/*
 * Turns the window label, the tray's presence and the desktop's behaviour into decisions for the
 * platform to carry out; the only state changed is the close-notice flag.
 */
#include "core/window/events.h"

#include "core/start/startup.h"  // kMainWindowLabel

namespace brenvale::core {

ClosePlan plan_close_request(std::string_view label, CloseNoticeFlag& flag,
                             bool tray_host_present) {
  // The default plan has every field false, so the close is not cancelled.
  if (label != kMainWindowLabel) return {};
  if (!tray_host_present) return ClosePlan{.cancel_close = true, .minimize = true};
  return ClosePlan{.cancel_close = true, .hide = true, .post_close_notice = flag.set_first_time()};
}

HiddenStart plan_hidden_start(bool tray_host_present) {
  return tray_host_present ? HiddenStart::stay_hidden : HiddenStart::minimize;
}

bool make_attention_request(bool critical, bool desktop_notifies_attention) {
  return critical || !desktop_notifies_attention;
}

}  // namespace brenvale::core
