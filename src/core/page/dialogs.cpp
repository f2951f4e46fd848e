/*
 * Decides whether a page may show a dialog and builds the texts that go with it. PageDialogs holds
 * the state between calls: asked grants or refuses, answered records the time of the answer, from
 * which the next call to asked tells whether a row goes on, and new_page clears it all.
 */
#include "core/page/dialogs.h"

#include "config/allow_list.h"
#include "config/url.h"
#include "config/utf8.h"

namespace brenvale::core {

std::string dialog_asker(Askers askers, std::string_view page_origin, std::string_view product) {
  if (askers == Askers::own) {
    if (config::is_local_origin(page_origin)) return std::string(product) + " says";
    if (auto url = config::parse_url(page_origin); url && url->host) {
      std::string name = *url->host;
      if (url->port) name += ':' + std::to_string(*url->port);
      return name + " says";
    }
  }
  return "A page in " + std::string(product) + " says";
}

std::string dialog_message(std::string_view message) {
  const std::string valid = config::to_valid_utf8(message);
  // The limit counts characters, not bytes, and `at` moves by whole UTF-8 steps, so the cut does
  // not split one. A message of exactly kMaxDialogMessage characters ends the loop first and is
  // returned uncut.
  std::size_t at = 0;
  for (std::size_t characters = 0; at < valid.size(); ++characters) {
    if (characters == kMaxDialogMessage) return valid.substr(0, at) + "\u2026";
    at += config::utf8_step_at(valid, at).length;
  }
  return valid;
}

void PageDialogs::new_page() {
  in_row_ = 0;
  last_answered_.reset();
  stopped_ = false;
}

PageDialogs::Plan PageDialogs::asked(Askers askers, std::optional<Clock::time_point> last_input,
                                     Clock::time_point now) {
  if (stopped_) return {false, false, "the user stopped this page's dialogs"};
  const bool row_goes_on = last_answered_ && now - *last_answered_ <= kRowGap;
  // Answering the dialog before is the user's gesture for the next one of the row.
  const bool after_gesture = row_goes_on || (last_input && now - *last_input <= kAfterInput);
  if (askers != Askers::own && !after_gesture) {
    return {false, false, "another origin's frame could have asked, and the user did nothing"};
  }
  // Refused requests return before this and do not count; after a gap longer than kRowGap the
  // count starts again at 1.
  in_row_ = row_goes_on ? in_row_ + 1 : 1;
  return {true, in_row_ >= kOfferStopFrom, {}};
}

void PageDialogs::answered(bool stop, Clock::time_point now) {
  last_answered_ = now;
  // A later answer without `stop` does not undo this; it lasts until new_page.
  if (stop) stopped_ = true;
}

}  // namespace brenvale::core
