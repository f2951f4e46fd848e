// The page side of the bridge (ipc-bridge.js beside this file) and its relay in the shell's own
// script world (ipc-relay.js), embedded at build time.
#pragma once

#include <string_view>

namespace brenvale::platform::gtk {

extern const std::string_view ipc_bridge_script;
extern const std::string_view ipc_relay_script;

}  // namespace brenvale::platform::gtk
