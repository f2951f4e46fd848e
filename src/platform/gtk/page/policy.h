// The one connection to a view's "decide-policy": each decision the engine asks for becomes a
// core::PolicyQuestion, the program's rules answer it (core::decide_policy, in their written
// order), and the answer is carried out here: the engine's course (with the document's
// autoplay rule), nothing, or the address handed out. The view's owner gives the context and
// hears of each decision for what follows from it (a new document coming, a popup that
// showed nothing closing).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "core/page/leaving.h"
#include "core/page/policy.h"
#include "platform/gtk/page/leaving.h"

namespace brenvale::platform::gtk {

class PagePolicy {
 public:
  struct Setup {
    WebKitWebView* view;
    std::function<core::PolicyContext()> context;
    HandOutLauncher& launcher;
    // After each decision has been carried out. Optional.
    std::function<void(const core::PolicyQuestion&, const core::PolicyVerdict&)> decided;
  };

  explicit PagePolicy(Setup setup);
  ~PagePolicy();
  PagePolicy(const PagePolicy&) = delete;
  PagePolicy& operator=(const PagePolicy&) = delete;

  // The engine's "create" (window.open() comes there without a new-window decision): the
  // same rules; a hand-out is carried out here. True when a sign-in popup is to open.
  bool new_window(WebKitNavigationAction* action);
  // Whether the navigation the engine asked about lately for `url` followed a user gesture
  // (a main frame's redirect that is handed out asks).
  bool user_gesture(const std::string& url) const;

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  core::PolicyQuestion ask(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  // Carries out `verdict`: false when the engine goes its own way.
  bool carry_out(WebKitPolicyDecision* decision, const core::PolicyQuestion& question,
                 const core::PolicyVerdict& verdict);

  Setup setup_;
  core::NavigationGestures gestures_;
};

}  // namespace brenvale::platform::gtk
