// What a close request of the main window leads to. The platform layer asks this and carries
// the answer out; other windows are left alone.
#pragma once

#include <string_view>

#include "core/window/close_notice.h"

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

// A start with --minimized leaves the window hidden where a tray host can bring it back; where
// none can, a hidden window would be out of reach (no window, no icon, and a desktop that shows
// the program as not running), so it is minimised into the task list, as a close does.
enum class HiddenStart { stay_hidden, minimize };
HiddenStart plan_hidden_start(bool tray_host_present);

// Whether a notification's attention request is made on the window. Where the desktop turns
// the request into a notification of its own (GNOME Shell: "“Brenvale” is ready"), that one
// would stand in front of the notification that already asks for the user's attention: there
// only the critical request (an urgent call) is made.
bool make_attention_request(bool critical, bool desktop_notifies_attention);

}  // namespace brenvale::core
