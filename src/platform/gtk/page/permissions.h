// The engine's side of what pages may do: answers every permission request and permission
// query of the main view from the program's table, and tells the engine before the first
// page which origins have web notifications granted. (Each navigation's autoplay rule comes
// with the view's policy decisions, core::decide_policy.)
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "config/allow_list.h"
#include "core/page/frames.h"

namespace brenvale::platform::gtk {

class PagePermissions {
 public:
  struct Setup {
    WebKitWebContext* context;
    WebKitWebView* view;
    const config::AllowList& allow_list;
    // The origin of the document in the main frame.
    std::function<std::string()> page_origin;
    // Who could be asking, by the documents in the page's frames.
    std::function<core::Askers()> askers;
  };

  explicit PagePermissions(const Setup& setup);
  ~PagePermissions();
  PagePermissions(const PagePermissions&) = delete;
  PagePermissions& operator=(const PagePermissions&) = delete;

  // The policies a view starts with (no navigation decided yet): sound only after a gesture.
  static WebKitWebsitePolicies* new_default_policies();

 private:
  static void on_initialize_notifications(WebKitWebContext* context, gpointer self);
  static gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request,
                                gpointer self);
  static gboolean on_query(WebKitWebView* view, WebKitPermissionStateQuery* query,
                           gpointer self);

  WebKitWebContext* context_;
  WebKitWebView* view_;
  const config::AllowList& allow_list_;
  std::function<std::string()> page_origin_;
  std::function<core::Askers()> askers_;
};

}  // namespace brenvale::platform::gtk
