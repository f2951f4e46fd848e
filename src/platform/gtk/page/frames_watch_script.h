// The watch in every frame (frames-watch.js beside this file), embedded at build time.
#pragma once

#include <string_view>

namespace brenvale::platform::gtk {

extern const std::string_view frames_watch_script_text;

}  // namespace brenvale::platform::gtk
