/*
 * Supplies the program's icon in two forms: as pixels at several sizes, scaled from the embedded
 * PNG, and as a name when the icon theme knows the identifier. For the pixels, the PNG is decoded
 * once to RGBA, and each scaled copy is then packed into a config::Icon.
 */
#include "platform/gtk/window/app_icon.h"

#include <gtk/gtk.h>

#include <string_view>

#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {

extern const std::string_view app_icon_png;

namespace {

GObjectPtr<GdkPixbuf> artwork() {
  const auto loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return {};
  const bool read =
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(app_icon_png.data()),
                              app_icon_png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  // The loader owns `pixbuf` and goes at return; adding alpha makes a new four-channel copy that
  // outlives it.
  return pixbuf ? adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0)) : GObjectPtr<GdkPixbuf>();
}

config::Icon icon_of(GdkPixbuf* pixbuf) {
  config::Icon icon;
  icon.width = unsigned(gdk_pixbuf_get_width(pixbuf));
  icon.height = unsigned(gdk_pixbuf_get_height(pixbuf));
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  icon.rgba.reserve(std::size_t(icon.width) * icon.height * 4);
  for (unsigned y = 0; y < icon.height; ++y) {
    // Rows may end in padding, so each starts at y * stride and gives width * 4 bytes: 88 for a 22
    // px icon.
    const guchar* row = pixels + std::size_t(y) * stride;
    icon.rgba.insert(icon.rgba.end(), row, row + std::size_t(icon.width) * 4);
  }
  return icon;
}

}  // namespace

std::vector<config::Icon> app_icon_sizes(const config::Icon& built_in) {
  const auto source = artwork();
  // icon_of copies four bytes a pixel, so a picture with any other channel count must not reach
  // it.
  if (!source || gdk_pixbuf_get_n_channels(source.get()) != 4) return {built_in};
  std::vector<config::Icon> icons;
  for (unsigned size : kAppIconSizes) {
    if (size == built_in.width && size == built_in.height) {
      icons.push_back(built_in);
      continue;
    }
    const auto scaled = adopt(
        gdk_pixbuf_scale_simple(source.get(), int(size), int(size), GDK_INTERP_HYPER));
    // A size that cannot be scaled is left out, so the list may be shorter than kAppIconSizes.
    if (scaled) icons.push_back(icon_of(scaled.get()));
  }
  return icons;
}

std::string installed_icon_name(const std::string& identifier) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (theme == nullptr || !gtk_icon_theme_has_icon(theme, identifier.c_str())) return {};
  return identifier;
}

}  // namespace brenvale::platform::gtk
