// Keeps the main window's main frame on the places it may show (built-in pages, the panel,
// and sign-in pages during a round trip): the view's policy decisions (PagePolicy, with the
// rules of core::decide_policy) stop any other document, which goes to the default browser,
// and the panel stays. This sets the page scripts for each document the main frame is about
// to show, follows the sign-in round trip and brings the window back to the panel when it
// lapses, and knows when the main frame has ended up somewhere it should not be (an engine
// error page), so that showing the window can bring the start screen back.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "core/page/places.h"
#include "core/page/policy.h"
#include "core/page/sign_in_trip.h"
#include "platform/gtk/page/committed_document.h"
#include "platform/gtk/page/leaving.h"
#include "platform/gtk/page/policy.h"
#include "platform/gtk/page/scripts.h"

namespace brenvale::platform::gtk {

class NavigationGuard {
 public:
  struct Setup {
    WebKitWebView* view;
    PageScripts& scripts;
    // The places as they are now (the panel URL is resolved anew each time).
    std::function<core::PagePlaces()> places;
    // The rest of the context of the view's decisions.
    std::function<core::PolicyContext()> context;
    HandOutLauncher& launcher;
    CommittedDocument& document;
    // Runs once the main frame's next document is allowed, before its scripts are set.
    std::function<void()> before_new_document;
    // The window goes back to the panel (a sign-in trip that lapsed).
    std::function<void()> back_to_panel;
  };

  explicit NavigationGuard(Setup setup);
  ~NavigationGuard();
  NavigationGuard(const NavigationGuard&) = delete;
  NavigationGuard& operator=(const NavigationGuard&) = delete;

  // Whether the main frame shows a page it may not show, or the engine's error page.
  bool lost() const;
  const core::SignInTrip& trip() const { return trip_; }
  // The engine's "create": true when a sign-in popup is to open (a hand-out is done here).
  bool new_window(WebKitNavigationAction* action) { return policy_->new_window(action); }

 private:
  void decided(const core::PolicyQuestion& question, const core::PolicyVerdict& verdict);
  void committed();
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);
  static gboolean on_trip_lapsed(gpointer self);

  Setup setup_;
  std::unique_ptr<PagePolicy> policy_;
  core::SignInTrip trip_;
  core::PageKind shown_ = core::PageKind::foreign;
  bool error_page_ = false;
  bool error_page_next_ = false;
  guint trip_timer_ = 0;
};

}  // namespace brenvale::platform::gtk
