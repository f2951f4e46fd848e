/*
 * Decodes an image through GdkPixbuf, brings it to four channels, checks its shape and copies the
 * pixels into one unpadded string. Both pixbufs are owned here, so each path out releases what it
 * holds.
 */
#include "window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace brenvale::gen {

Result<std::string> decode_window_icon(const std::filesystem::path& png) {
  constexpr int kSide = 32;
  GError* error = nullptr;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file(png.c_str(), &error);
  if (!loaded) {
    std::string message = png.string() + ": " + (error ? error->message : "cannot be decoded");
    if (error) g_error_free(error);
    return Error{message};
  }
  // FALSE means no colour is made transparent; an image without alpha becomes fully opaque.
  GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);  // a copy, with alpha
  g_object_unref(loaded);
  if (!pixbuf) return Error{png.string() + ": cannot convert to RGBA"};

  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  if (width != kSide || height != kSide || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      gdk_pixbuf_get_n_channels(pixbuf) != 4) {
    g_object_unref(pixbuf);
    return Error{png.string() + ": the default window icon must be a 32 x 32 image, this one is " +
                 std::to_string(width) + " x " + std::to_string(height)};
  }
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::string rgba;
  rgba.reserve(kSide * kSide * 4);
  for (int row = 0; row < kSide; ++row) {
    // Rows may be padded, so the source advances by the stride while exactly 32 * 4 = 128 bytes
    // are copied; row 3 lands at byte 384 of the result.
    rgba.append(reinterpret_cast<const char*>(pixels + row * stride), kSide * 4);
  }
  g_object_unref(pixbuf);
  return rgba;
}

}  // namespace brenvale::gen
