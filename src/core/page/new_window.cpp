/*
 * Decides by the kinds of the opener and the target whether a new window becomes a popup, and
 * bounds the popup's size.
 */
#include "core/page/new_window.h"

#include <algorithm>

namespace brenvale::core {
namespace {

int within(int asked, int fallback, int least, int most) {
  // For widths, 5000 gives 1000, 100 gives 360, and 0 gives the fallback of 520.
  return asked > 0 ? std::clamp(asked, least, most) : fallback;
}

}  // namespace

NewWindow new_window_for(const PagePlaces& places, std::string_view opener_url,
                         std::string_view target_url, std::size_t popups_open) {
  const PageKind opener = places.classify(opener_url);
  const bool from_panel_or_sign_in = opener == PageKind::panel || opener == PageKind::sign_in;
  // A sign-in page may open a further sign-in popup, but a panel address as target is handed out,
  // whoever asks.
  if (!from_panel_or_sign_in || places.classify(target_url) != PageKind::sign_in) {
    return NewWindow::hand_out;
  }
  // With 3 open a fourth is allowed; with 4 the request is refused.
  return popups_open < kMaxSignInPopups ? NewWindow::sign_in_popup : NewWindow::refuse;
}

bool sign_in_popup_may_show(const PagePlaces& places, std::string_view url) {
  const PageKind kind = places.classify(url);
  return kind == PageKind::sign_in || kind == PageKind::panel;
}

PopupSize sign_in_popup_size(int asked_width, int asked_height) {
  return {within(asked_width, kDefaultPopupSize.width, kMinPopupSize.width, kMaxPopupSize.width),
          within(asked_height, kDefaultPopupSize.height, kMinPopupSize.height,
                 kMaxPopupSize.height)};
}

}  // namespace brenvale::core
