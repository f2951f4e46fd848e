// The GL renderer the display offers, as its name string (GL_RENDERER): asked once at start,
// through EGL on the display GTK has opened (X11 or Wayland). Mesa names its driver without a
// context: "swrast" (llvmpipe or softpipe behind it) is answered at once; any other driver is
// asked for its renderer in a short-lived context, since a layered one (zink, virgl) may still
// draw on the CPU.
#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <string>

namespace brenvale::platform::gtk {

// nullopt when the display offers no GL at all (no EGL, no usable configuration or context);
// the reason is logged.
std::optional<std::string> display_gl_renderer(GdkDisplay* display);

}  // namespace brenvale::platform::gtk
