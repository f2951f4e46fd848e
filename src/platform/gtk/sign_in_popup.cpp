/*
 * Decides whether a request for a new window becomes a popup, goes to the launcher or is refused,
 * and runs each popup until its window is destroyed. create builds the window and a view tied to
 * the opener, and the signals carry a Popup pointer back into the static handlers. A redirect or
 * main document that the popup may not show is handed out instead. Closing ends in the window's
 * "destroy" signal, where forget frees the Popup. The page scripts stay suspended from the first
 * popup until the last one is forgotten.
 */
#include "platform/gtk/sign_in_popup.h"

#include "core/leaving.h"
#include "core/log.h"
#include "core/new_window.h"
#include "platform/gtk/glib_ptr.h"

namespace brenvale::platform::gtk {
namespace {

// The title until the page has one of its own.
constexpr const char* kUntitled = "Sign in";

std::string uri_of(WebKitURIRequest* request) {
  return request ? to_string(webkit_uri_request_get_uri(request)) : std::string();
}

std::string shown_by(WebKitWebView* view) { return to_string(webkit_web_view_get_uri(view)); }

// Popups get no permissions; TRUE tells the engine that the request has been answered here.
gboolean refuse_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean drop_notification(WebKitWebView*, WebKitNotification*, gpointer) { return TRUE; }

}  // namespace

struct SignInPopups::Popup {
  SignInPopups* owner = nullptr;
  GObjectPtr<GtkWidget> window;     // our own reference besides GTK's
  GObjectPtr<WebKitWebView> view;   // our own reference besides the window's
  bool committed = false;           // a document has been shown
  guint close_source = 0;

  // Runs before the members release their references, so both objects still exist for the
  // disconnects. A pending idle close must go too, since it would run with a freed Popup.
  ~Popup() {
    if (close_source) g_source_remove(close_source);
    g_signal_handlers_disconnect_by_data(view.get(), this);
    g_signal_handlers_disconnect_by_data(window.get(), this);
  }
};

SignInPopups::SignInPopups(std::function<core::PagePlaces()> places, HandOutLauncher& launcher,
                           PageScripts& scripts)
    : places_(std::move(places)), launcher_(launcher), scripts_(scripts) {}

// Closing the popups reaches forget, which uses scripts_, so the PageScripts object must outlive
// this one.
SignInPopups::~SignInPopups() { close_all(); }

GtkWidget* SignInPopups::create(WebKitWebView* opener, const std::string& target) {
  switch (core::new_window_for(places_(), shown_by(opener), target, popups_.size())) {
    case core::NewWindow::hand_out:
      launcher_.hand_out(target);
      return nullptr;
    case core::NewWindow::refuse:
      log::expected("sign-in popup not opened, too many are open: " + target);
      return nullptr;
    case core::NewWindow::sign_in_popup:
      break;
  }
  // Comes after the verdict, because a refused or handed-out request leaves no popup whose end
  // would resume the scripts. With a popup already open this call changes nothing.
  scripts_.suspend();  // before the popup's first document
  auto popup = std::make_unique<Popup>();
  popup->owner = this;
  // WebKitGTK requires the view returned from "create" to be related to its opener; the two share
  // a web process.
  popup->view = retain(
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, nullptr)));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  popup->window = retain(window);
  gtk_window_set_title(GTK_WINDOW(window), kUntitled);
  GtkWidget* parent = gtk_widget_get_toplevel(GTK_WIDGET(opener));
  if (GTK_IS_WINDOW(parent)) {
    gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(parent));
    gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
  }
  // The page's wishes are not known yet; on_ready_to_show sizes the window again and first shows
  // it.
  const core::PopupSize size = core::sign_in_popup_size(0, 0);
  gtk_window_set_default_size(GTK_WINDOW(window), size.width, size.height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(popup->view.get()));

  WebKitWebView* view = popup->view.get();
  // The address stays valid after the move into popups_, as the vector moves the unique_ptr and
  // not the Popup itself.
  Popup* raw = popup.get();
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), raw);
  g_signal_connect(view, "create", G_CALLBACK(on_create), raw);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), raw);
  g_signal_connect(view, "close", G_CALLBACK(on_close), raw);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), raw);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), raw);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), raw);
  g_signal_connect(view, "permission-request", G_CALLBACK(refuse_permission), raw);
  g_signal_connect(view, "show-notification", G_CALLBACK(drop_notification), raw);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), raw);
  popups_.push_back(std::move(popup));
  log::expected("sign-in popup opened: " + target);
  return GTK_WIDGET(view);
}

void SignInPopups::close_all() {
  while (!popups_.empty()) {
    Popup* last = popups_.back().get();
    gtk_widget_destroy(last->window.get());  // forgets it
    // The destroy normally erases the entry through forget, so last may dangle and is only
    // compared, not followed. If the entry is still there, removing it lets the loop end.
    if (!popups_.empty() && popups_.back().get() == last) popups_.pop_back();
  }
}

// A popup that has shown no document would stay behind as a blank window, so it closes; one that
// has committed a page keeps it.
void SignInPopups::leave(Popup* popup, const std::string& uri) {
  launcher_.hand_out(uri);
  if (!popup->committed) close_later(popup);
}

// Callers run inside the view's own signals, so the window is destroyed from an idle callback
// after they return. Repeated calls share one pending close.
void SignInPopups::close_later(Popup* popup) {
  if (popup->close_source) return;
  popup->close_source = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Popup*>(data);
        // Cleared before the destroy, which frees p through forget: the destructor would otherwise
        // remove the source that is running. p must not be used after the destroy.
        p->close_source = 0;
        gtk_widget_destroy(p->window.get());
        return G_SOURCE_REMOVE;
      },
      popup);
}

void SignInPopups::forget(Popup* popup) {
  for (auto it = popups_.begin(); it != popups_.end(); ++it) {
    if (it->get() == popup) {
      popups_.erase(it);
      break;
    }
  }
  if (popups_.empty()) scripts_.resume();
}

// TRUE means the decision was settled here; FALSE leaves it to the engine's default. Responses,
// new windows and plain navigations are judged in turn.
gboolean SignInPopups::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer data) {
  auto* popup = static_cast<Popup*>(data);
  SignInPopups& owner = *popup->owner;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // Subframes and subresources pass; only the popup's main document is held to the places it may
    // show.
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const std::string uri = uri_of(webkit_response_policy_decision_get_request(response));
    if (core::sign_in_popup_may_show(owner.places_(), uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    owner.leave(popup, uri);
    return TRUE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = uri_of(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    const core::NewWindow verdict =
        core::new_window_for(owner.places_(), shown_by(view), uri, owner.popups_.size());
    // create judges the request again, so both must ask with the same opener, target and popup
    // count.
    if (verdict == core::NewWindow::sign_in_popup) return FALSE;  // "create" comes next
    webkit_policy_decision_ignore(decision);
    if (verdict == core::NewWindow::hand_out) owner.launcher_.hand_out(uri);
    return TRUE;
  }
  switch (core::frame_navigation(uri)) {
    case core::FrameNavigation::load:
      return FALSE;  // the main frame's own check comes with its response
    case core::FrameNavigation::hand_out:
      webkit_policy_decision_ignore(decision);
      owner.launcher_.hand_out(uri);
      return TRUE;
    case core::FrameNavigation::refuse:
      break;
  }
  log::expected("navigation refused in a sign-in popup: " + uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void SignInPopups::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* popup = static_cast<Popup*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    popup->committed = true;
  } else if (event == WEBKIT_LOAD_REDIRECTED) {
    // By this event the view already reports the redirect's target, so a forbidden one is stopped
    // before its document is shown.
    const std::string uri = shown_by(view);
    if (!core::sign_in_popup_may_show(popup->owner->places_(), uri)) {
      webkit_web_view_stop_loading(view);
      popup->owner->leave(popup, uri);
    }
  }
}

// No error page in place of the sign-in for an address that went to the browser instead.
gboolean SignInPopups::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*,
                                      gpointer data) {
  auto* popup = static_cast<Popup*>(data);
  // TRUE suppresses the engine's error page; a failure at an address the popup may show still gets
  // it.
  return core::sign_in_popup_may_show(popup->owner->places_(), to_string(uri)) ? FALSE : TRUE;
}

void SignInPopups::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                 gpointer data) {
  auto* popup = static_cast<Popup*>(data);
  popup->owner->close_later(popup);
}

// A popup can open another: this view becomes the opener, and the new popup counts towards the
// same total.
GtkWidget* SignInPopups::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                   gpointer data) {
  auto* popup = static_cast<Popup*>(data);
  return popup->owner->create(view, uri_of(webkit_navigation_action_get_request(action)));
}

void SignInPopups::on_ready_to_show(WebKitWebView* view, gpointer data) {
  auto* popup = static_cast<Popup*>(data);
  GdkRectangle asked{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &asked);
  const core::PopupSize size = core::sign_in_popup_size(asked.width, asked.height);
  gtk_window_resize(GTK_WINDOW(popup->window.get()), size.width, size.height);
  gtk_widget_show_all(popup->window.get());
}

// The page's window.close(): the sign-in is done.
void SignInPopups::on_close(WebKitWebView*, gpointer data) {
  auto* popup = static_cast<Popup*>(data);
  popup->owner->close_later(popup);
}

void SignInPopups::on_title(GObject* view, GParamSpec*, gpointer data) {
  auto* popup = static_cast<Popup*>(data);
  const std::string title = to_string(webkit_web_view_get_title(WEBKIT_WEB_VIEW(view)));
  // Falls back to the default whenever the page's title is empty, not just before the first one.
  gtk_window_set_title(GTK_WINDOW(popup->window.get()), title.empty() ? kUntitled : title.c_str());
}

// Reached whether the user, the parent window, close_later or close_all ends the window; popup is
// freed by this call.
void SignInPopups::on_window_destroyed(GtkWidget*, gpointer data) {
  auto* popup = static_cast<Popup*>(data);
  popup->owner->forget(popup);
}

}  // namespace brenvale::platform::gtk
