// The page side of the bridge (ipc-bridge.js beside this file), its relay in the shell's own
// script world (ipc-relay.js) and the web calls made on it (app-badge.js, page-print.js),
// embedded at build time.
#pragma once

#include <string_view>

namespace brenvale::platform::gtk {

extern const std::string_view ipc_bridge_script;
extern const std::string_view ipc_relay_script;
extern const std::string_view app_badge_script;
extern const std::string_view page_print_script;

}  // namespace brenvale::platform::gtk
