// The asset scheme "brenvale": serves the built-in asset table at brenvale://localhost/.
#pragma once

#include <webkit2/webkit2.h>

#include "config/assets.h"

namespace brenvale::platform::gtk {

// Registers the scheme on the context (as secure and CORS-enabled). The table must outlive
// the context.
void register_asset_scheme(WebKitWebContext* context, const config::AssetTable& table);

}  // namespace brenvale::platform::gtk
