// The page side of the bridge (ipc-bridge.js beside this file), embedded at build time.
#pragma once

#include <string_view>

namespace brenvale::platform::gtk {

extern const std::string_view ipc_bridge_script;

}  // namespace brenvale::platform::gtk
