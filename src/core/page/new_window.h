// What becomes of a page's request for a new window (window.open, a link to a new window).
// The shell opens no second browser window: the address goes to the default browser. The one
// exception is an identity provider's sign-in that the panel opens in a popup and that
// answers the panel through window.opener: it gets a small window of its own beside the
// panel, or the sign-in could never finish.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/page/places.h"

namespace brenvale::core {

enum class NewWindow {
  sign_in_popup,  // a popup window related to the view that asked
  hand_out,       // the default browser (or nothing, for addresses that never leave)
  refuse,         // nothing at all: too many popups are open already
};

// Sign-in popups open at once, counting popups opened from popups.
inline constexpr std::size_t kMaxSignInPopups = 4;

// `opener_url` is what the main frame of the asking view shows, `target_url` what the new
// window would show, `popups_open` how many sign-in popups are open now.
NewWindow new_window_for(const PagePlaces& places, std::string_view opener_url,
                         std::string_view target_url, std::size_t popups_open);

// Whether a sign-in popup's main frame may show `url`: the sign-in origins, and the panel,
// whose own page receives the provider's answer and hands it to window.opener.
bool sign_in_popup_may_show(const PagePlaces& places, std::string_view url);

struct PopupSize {
  int width;
  int height;
};

inline constexpr PopupSize kDefaultPopupSize{520, 680};
inline constexpr PopupSize kMinPopupSize{360, 420};
inline constexpr PopupSize kMaxPopupSize{1000, 900};

// The size a popup opens at: the width and height the page asked for (0 or less: not asked),
// kept within sensible bounds.
PopupSize sign_in_popup_size(int asked_width, int asked_height);

}  // namespace brenvale::core
