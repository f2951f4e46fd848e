#include "platform/gtk/navigation_guard.h"

#include "core/log.h"
#include "core/new_window.h"
#include "platform/gtk/glib_ptr.h"

namespace brenvale::platform::gtk {
namespace {


std::string request_uri(WebKitURIRequest* request) {
  return request ? to_string(webkit_uri_request_get_uri(request)) : std::string();
}

// Errors after which the engine shows no error page of its own.
bool is_cancellation(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR,
                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

}  // namespace

NavigationGuard::NavigationGuard(WebKitWebView* view, PageScripts& scripts,
                                 std::function<core::PagePlaces()> places,
                                 HandOutLauncher& launcher)
    : view_(view), scripts_(scripts), places_(std::move(places)), launcher_(launcher) {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
}

NavigationGuard::~NavigationGuard() { g_signal_handlers_disconnect_by_data(view_, this); }

gboolean NavigationGuard::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer self) {
  auto* guard = static_cast<NavigationGuard*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return guard->decide_navigation(decision, false);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return guard->decide_navigation(decision, true);
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return guard->decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  }
  return FALSE;
}

// A navigation in some frame (the engine does not say which one yet), or a page asking for
// a new window. The shell opens no second window but a sign-in popup (the engine's "create"
// comes next): what a new window would show is handed out. In a frame anything the web may
// show loads; the main frame's own check comes with its response.
bool NavigationGuard::decide_navigation(WebKitPolicyDecision* decision, bool new_window) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = request_uri(webkit_navigation_action_get_request(action));
  if (new_window && core::new_window_for(places_(), to_string(webkit_web_view_get_uri(view_)),
                                         uri, 0) == core::NewWindow::sign_in_popup) {
    return false;
  }
  if (new_window) {
    webkit_policy_decision_ignore(decision);
    launcher_.hand_out(uri);
    return true;
  }
  switch (core::frame_navigation(uri)) {
    case core::FrameNavigation::load:
      return false;  // the engine's own decision
    case core::FrameNavigation::hand_out:
      webkit_policy_decision_ignore(decision);
      launcher_.hand_out(uri);
      return true;
    case core::FrameNavigation::refuse:
      break;
  }
  log::expected("navigation refused: " + uri);
  webkit_policy_decision_ignore(decision);
  return true;
}

// The main frame's response has come, nothing of it is shown yet: the last point at which
// a document of a place the window may not show is stopped, whatever way it came (script,
// link, form, redirect, a frame navigating the top).
bool NavigationGuard::decide_response(WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return false;
  const std::string uri = request_uri(webkit_response_policy_decision_get_request(decision));
  const core::PagePlaces places = places_();
  if (places.main_frame_may_show(uri)) {
    if (before_new_document_) before_new_document_();
    scripts_.prepare_for(uri, places.trusted(uri));
    return false;
  }
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  launcher_.hand_out(uri);
  return true;
}

void NavigationGuard::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* guard = static_cast<NavigationGuard*>(self);
  const std::string uri = to_string(webkit_web_view_get_uri(view));
  if (event == WEBKIT_LOAD_REDIRECTED) {
    // A redirect away from the places the window may show: stop before the next request
    // goes out and hand out the first address outside them.
    if (!guard->places_().main_frame_may_show(uri)) {
      webkit_web_view_stop_loading(view);
      guard->launcher_.hand_out(uri);
    }
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    guard->lost_ = guard->error_page_next_ || !guard->places_().main_frame_may_show(uri);
    guard->error_page_next_ = false;
  }
}

gboolean NavigationGuard::on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* uri,
                                         GError* error, gpointer self) {
  auto* guard = static_cast<NavigationGuard*>(self);
  if (is_cancellation(error)) return FALSE;
  const std::string failing = to_string(uri);
  if (!guard->places_().main_frame_may_show(failing)) {
    // An address the window would not have shown anyway: the browser tells the user why.
    guard->launcher_.hand_out(failing);
    return TRUE;
  }
  log::expected(failing + " did not load: " + (error ? error->message : "unknown error"));
  // The engine's error page takes the place of a document that never came.
  if (event != WEBKIT_LOAD_COMMITTED) guard->error_page_next_ = true;
  return FALSE;
}

}  // namespace brenvale::platform::gtk
