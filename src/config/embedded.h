// Texts compiled into the program a second time, outside the asset table: the two scripts
// injected into every page and the three texts of the offline kit. Defined by generated code.
#pragma once

#include <string_view>

namespace brenvale::embedded {

extern const std::string_view refresh_script;     // desktop-refresh.js
extern const std::string_view offline_watch_script;  // desktop-offline.js
extern const std::string_view offline_ui;         // offline-ui.js
extern const std::string_view offline_animation;  // offline.json
extern const std::string_view lottie_player;      // lottie_light.min.js

}  // namespace brenvale::embedded
