// The offline kit's player and screen, run by the shell in the page that asked for the kit.
// A page whose Content-Security-Policy has no 'unsafe-eval' cannot run the kit's texts itself;
// script the shell evaluates is not subject to the page's policy.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace brenvale::platform::gtk {

// Runs the player (unless the page has a `lottie` of its own) and the offline screen's script
// (unless the page has it already) in the main world of the view's main frame, provided the
// document there is still of `origin`; then calls `then` on the main thread, whatever came of it
// (`ran`: the engine evaluated the script).
void run_offline_kit_in_page(WebKitWebView* view, const std::string& origin,
                             std::function<void(bool ran)> then);
inline void run_offline_kit_in_page(WebKitWebView* view, const std::string& origin,
                                    std::function<void()> then) {
  run_offline_kit_in_page(view, origin, [then = std::move(then)](bool) {
    if (then) then();
  });
}

// The script that does it; public for the tests.
std::string offline_kit_page_script(const std::string& origin);

}  // namespace brenvale::platform::gtk
