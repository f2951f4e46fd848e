// The page's context menu, cut to what a one-window shell can do (core/page/context_menu_rules):
// the engine's proposal is translated to the rules' terms, planned there, and rebuilt here
// with the program's own "Open Link in Browser", which hands the link out like a click would.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/gtk/page/leaving.h"

namespace brenvale::platform::gtk {

class ContextMenu {
 public:
  ContextMenu(WebKitWebView* view, HandOutLauncher& launcher, bool developer_tools);
  ~ContextMenu();
  ContextMenu(const ContextMenu&) = delete;
  ContextMenu& operator=(const ContextMenu&) = delete;

 private:
  static gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                  WebKitHitTestResult* hit, gpointer self);

  WebKitWebView* view_;
  HandOutLauncher& launcher_;
  bool developer_tools_;
};

}  // namespace brenvale::platform::gtk
