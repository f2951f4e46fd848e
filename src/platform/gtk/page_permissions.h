// The engine's side of what pages may do: answers every permission request and permission
// query of the main view from the program's table, tells the engine before the first page
// which origins have web notifications granted, and gives each navigation its autoplay
// policy.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "config/allow_list.h"

namespace brenvale::platform::gtk {

class PagePermissions {
 public:
  struct Setup {
    WebKitWebContext* context;
    WebKitWebView* view;
    const config::AllowList& allow_list;
    // The origin of the document in the main frame.
    std::function<std::string()> page_origin;
  };

  // Connect after the navigation guard: a navigation reaches the autoplay policy only once
  // the guard has let it load.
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
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);

  WebKitWebContext* context_;
  WebKitWebView* view_;
  const config::AllowList& allow_list_;
  std::function<std::string()> page_origin_;
};

}  // namespace brenvale::platform::gtk
