#include "platform/gtk/page/dropped_addresses.h"

#include <string>
#include <vector>

#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {

DropGuard::DropGuard(WebKitWebView* view) : view_(view) {
  // Ahead of the engine's own handlers of the widget, which only read along.
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_data), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drop), this);
}

DropGuard::~DropGuard() { g_signal_handlers_disconnect_by_data(view_, this); }

void DropGuard::on_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint,
                        guint, gpointer self) {
  std::vector<std::string> addresses;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri; ++uri) addresses.emplace_back(*uri);
    g_strfreev(uris);
  } else if (GCharPtr text{reinterpret_cast<gchar*>(gtk_selection_data_get_text(data))}) {
    addresses = core::addresses_in(text.get());
  } else {
    return;  // another kind of data of the same drag (markup, images): keep what was carried
  }
  static_cast<DropGuard*>(self)->dropped_.carried(std::move(addresses));
}

gboolean DropGuard::on_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self) {
  static_cast<DropGuard*>(self)->dropped_.dropped(core::DroppedAddresses::Clock::now());
  return FALSE;  // the engine handles the drop itself
}

}  // namespace brenvale::platform::gtk
