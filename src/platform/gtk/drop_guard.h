// Keeps a drop from moving the window: the engine opens a file or link dropped outside the
// page's drop zones in the main frame, and such a navigation is ignored (not handed out
// either). Drops on the page's own drop zones reach the page as before.
#pragma once

#include <webkit2/webkit2.h>

#include "core/dropped_addresses.h"

namespace brenvale::platform::gtk {

class DropGuard {
 public:
  // Must be made before any other policy handler of the view: it decides first.
  explicit DropGuard(WebKitWebView* view);
  ~DropGuard();
  DropGuard(const DropGuard&) = delete;
  DropGuard& operator=(const DropGuard&) = delete;

 private:
  static void on_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                      GtkSelectionData* data, guint info, guint time, gpointer self);
  static gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                          gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);

  WebKitWebView* view_;
  core::DroppedAddresses dropped_;
};

}  // namespace brenvale::platform::gtk
