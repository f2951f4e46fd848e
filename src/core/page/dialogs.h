// The dialogs pages open with alert(), confirm(), prompt() and before leaving (beforeunload):
// who the dialog says is asking, whether it is shown at all, and when the user is offered to
// stop a page's dialogs. The engine does not say which frame opens a dialog, so the page's
// frames (PageFrames) say who could have: the panel's address is named only when nothing but
// the page's own documents is in the page.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/page/frames.h"

namespace brenvale::core {

enum class DialogKind { alert, confirm, prompt, leave_page };

// What the dialog says above the page's message.
// "127.0.0.1:5173 says" for the page's own documents, "Brenvale says" for the built-in
// pages, "A page in Brenvale says" when another document could have asked.
std::string dialog_asker(Askers askers, std::string_view page_origin, std::string_view product);

// The page's message as the dialog shows it: valid UTF-8, and at most kMaxDialogMessage
// characters ("…" ends a longer one), so a page cannot make the dialog larger than the screen.
inline constexpr std::size_t kMaxDialogMessage = 2000;
std::string dialog_message(std::string_view message);

class PageDialogs {
 public:
  using Clock = std::chrono::steady_clock;
  // How long after a press in the window a dialog counts as following the user's gesture:
  // the time a click's fetch takes before the page asks to confirm.
  static constexpr std::chrono::seconds kAfterInput{10};
  // A dialog that opens this soon after the last one was answered continues a row.
  static constexpr std::chrono::seconds kRowGap{3};
  // From this dialog of a row on, the user is offered to stop the page's dialogs.
  static constexpr unsigned kOfferStopFrom = 3;

  struct Plan {
    bool show = false;
    bool offer_stop = false;
    std::string_view why;  // when not shown
  };

  // The main frame has a new document: its dialogs start afresh.
  void new_page();
  // A page asks for a dialog. `last_input` is the user's last press in the window.
  Plan asked(Askers askers, std::optional<Clock::time_point> last_input, Clock::time_point now);
  // The user answered a shown dialog; `stop` when they chose to stop this page's dialogs.
  void answered(bool stop, Clock::time_point now);

 private:
  unsigned in_row_ = 0;
  std::optional<Clock::time_point> last_answered_;
  bool stopped_ = false;
};

}  // namespace brenvale::core
