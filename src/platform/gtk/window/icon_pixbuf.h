// The application icon as a GdkPixbuf, for the window and the X11 tray icon.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "base/result.h"
#include "config/config.h"
#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {

// "bundle icon missing" when the icon has no pixels.
Result<GObjectPtr<GdkPixbuf>> pixbuf_of(const config::Icon& icon);

}  // namespace brenvale::platform::gtk
