// Keeps the main window's main frame on the places it may show (built-in pages, the panel,
// the sign-in origins): any other web address is cancelled and handed to the default
// browser, other schemes to their desktop handler, and the panel stays. It also sets the
// page scripts for each document the main frame shows, and knows when the main frame has
// ended up somewhere it should not be (an engine error page, a page it may not show), so
// that showing the window can bring the start screen back.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "core/page_places.h"
#include "platform/gtk/hand_out.h"
#include "platform/gtk/page_scripts.h"

namespace brenvale::platform::gtk {

class NavigationGuard {
 public:
  // `places` gives the places as they are now (the panel URL is resolved anew each time).
  NavigationGuard(WebKitWebView* view, PageScripts& scripts,
                  std::function<core::PagePlaces()> places, HandOutLauncher& launcher);
  ~NavigationGuard();
  NavigationGuard(const NavigationGuard&) = delete;
  NavigationGuard& operator=(const NavigationGuard&) = delete;

  // Whether the main frame shows a page it may not show, or the engine's error page.
  bool lost() const { return lost_; }
  // Runs once the main frame's next document is allowed, before its scripts are set.
  void before_new_document(std::function<void()> hook) { before_new_document_ = std::move(hook); }

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);

  bool decide_navigation(WebKitPolicyDecision* decision, bool new_window);
  bool decide_response(WebKitResponsePolicyDecision* decision);

  WebKitWebView* view_;
  PageScripts& scripts_;
  std::function<core::PagePlaces()> places_;
  HandOutLauncher& launcher_;
  std::function<void()> before_new_document_;
  bool lost_ = false;
  bool error_page_next_ = false;
};

}  // namespace brenvale::platform::gtk
