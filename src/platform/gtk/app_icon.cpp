/*
 * Looks the name up in the default GTK icon theme; no theme or no match gives an empty string.
 */
#include "platform/gtk/app_icon.h"

#include <gtk/gtk.h>

namespace brenvale::platform::gtk {

std::string installed_icon_name() {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (theme == nullptr || !gtk_icon_theme_has_icon(theme, kAppIconName)) return {};
  return kAppIconName;
}

}  // namespace brenvale::platform::gtk
