/*
 * Wraps an icon's RGBA pixels in a pixbuf, refusing an icon without any.
 */
#include "platform/gtk/window/icon_pixbuf.h"

namespace brenvale::platform::gtk {

Result<GObjectPtr<GdkPixbuf>> pixbuf_of(const config::Icon& icon) {
  if (!icon.has_pixels()) return Error{"bundle icon missing"};
  // g_bytes_new copies the pixels, so the pixbuf does not depend on `icon` staying alive.
  GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  return adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                         static_cast<int>(icon.width),
                                         static_cast<int>(icon.height),
                                         static_cast<int>(icon.width * 4)));
}

}  // namespace brenvale::platform::gtk
