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
};

// A close request (close button or Ctrl+W). For the main window: cancel, hide, and the first
// time in this process post the close notice. Sets `flag` in the same step that reads it, so
// the notice goes out once even if it cannot be posted.
ClosePlan plan_close_request(std::string_view label, CloseNoticeFlag& flag);

}  // namespace brenvale::core
