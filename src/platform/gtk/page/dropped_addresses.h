// Keeps a drop from moving the window: the engine opens a file or link dropped outside the
// page's drop zones in the main frame; this remembers what was dropped, and the policy rules
// ignore such a navigation (it is not handed out either). Drops on the page's own drop zones
// reach the page as before.
#pragma once

#include <webkit2/webkit2.h>

#include "core/page/dropped_addresses.h"

namespace brenvale::platform::gtk {

class DropGuard {
 public:
  explicit DropGuard(WebKitWebView* view);
  ~DropGuard();
  DropGuard(const DropGuard&) = delete;
  DropGuard& operator=(const DropGuard&) = delete;

  const core::DroppedAddresses& dropped() const { return dropped_; }

 private:
  static void on_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                      GtkSelectionData* data, guint info, guint time, gpointer self);
  static gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                          gpointer self);

  WebKitWebView* view_;
  core::DroppedAddresses dropped_;
};

}  // namespace brenvale::platform::gtk
