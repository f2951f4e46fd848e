// What the main window's close requests and focus changes lead to. The platform layer asks
// these and carries the answers out; other windows and other events are left alone.
#pragma once

#include <string_view>

#include "core/close_notice.h"

namespace brenvale::core {

struct ClosePlan {
  bool cancel_close = false;       // keep the window and its page alive
  bool hide = false;               // hide it; a failure to hide changes nothing below
  bool post_close_notice = false;  // post the close notice (title, body, no route)
  bool minimize = false;           // minimise it instead of hiding it
};

// A close request (close button or Ctrl+W). For the main window: cancel, hide, and the first
// time in this process post the close notice. Sets `flag` in the same step that reads it, so
// the notice goes out once even if it cannot be posted. Without a tray host to bring it back
// from, a hidden window would be out of reach: it is minimised instead, stays in the task
// bar, and the notice (which points at the tray) waits for a close that hides.
ClosePlan plan_close_request(std::string_view label, CloseNoticeFlag& flag,
                             bool tray_host_present = true);

}  // namespace brenvale::core
