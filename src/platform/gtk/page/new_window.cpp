/*
 * Runs each sign-in page in a small top-level window of its own, with one Popup record in popups_
 * holding the window, its view and its policy. open() suspends the shared page scripts, builds the
 * view and connects its signals, and the window stays hidden until the engine says ready-to-show.
 * A close asked for from inside a signal goes through close_later() and an idle callback, while
 * close_all() destroys the windows at once. Either way the window's "destroy" signal ends in
 * forget(), which frees the record and resumes the scripts once no popup is left.
 */
#include "platform/gtk/page/new_window.h"

#include "core/start/log.h"
#include "core/page/new_window.h"
#include "core/page/policy.h"
#include "platform/gtk/start/glib_ptr.h"
#include "platform/gtk/page/policy.h"
#include "platform/gtk/page/user_input.h"

namespace brenvale::platform::gtk {
namespace {

// The title until the page has one of its own.
constexpr const char* kUntitled = "Sign in";

// The engine moves this URI on to the new target when a load is redirected, before anything of it
// is shown; on_load_changed relies on that.
std::string shown_by(WebKitWebView* view) { return to_string(webkit_web_view_get_uri(view)); }

gboolean refuse_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean drop_notification(WebKitWebView*, WebKitNotification*, gpointer) { return TRUE; }

}  // namespace

// Lives on the heap because the signal handlers and the policy's callbacks hold its address, which
// must stay the same while popups_ grows or shrinks.
struct SignInPopups::Popup {
  SignInPopups* owner = nullptr;
  GObjectPtr<GtkWidget> window;     // our own reference besides GTK's
  GObjectPtr<WebKitWebView> view;   // our own reference besides the window's
  std::unique_ptr<PagePolicy> policy;
  std::unique_ptr<UserInputWatch> input;
  bool committed = false;           // a document has been shown
  // Nonzero while an idle close is queued: it stops a second one and lets the destructor cancel
  // the first.
  guint close_source = 0;

  ~Popup() {
    // A queued close would otherwise run with a pointer to a freed record. The policy goes next,
    // while the view it disconnects from is still held.
    if (close_source) g_source_remove(close_source);
    policy.reset();
    input.reset();
    g_signal_handlers_disconnect_by_data(view.get(), this);
    g_signal_handlers_disconnect_by_data(window.get(), this);
  }

  core::PolicyContext context() const {
    core::PolicyContext context{core::ViewRole::sign_in_popup, owner->setup_.places()};
    context.shown = shown_by(view.get());
    // Counts the popup that asks as well, so a lone popup reports 1.
    context.popups_open = owner->popups_.size();
    context.now = core::PolicyContext::Clock::now();
    return context;
  }

  // A main frame's document the popup may not show went to the browser: a popup that showed
  // nothing yet closes.
  void decided(const core::PolicyQuestion& question, const core::PolicyVerdict& verdict) {
    // Waits for the response because ask() fills in main_frame for responses alone. The close is
    // put off: this runs inside a callback the popup's policy owns, and destroying the window here
    // would delete that policy in mid-call.
    if (question.kind == core::PolicyKind::response && question.main_frame &&
        verdict.answer == core::PolicyAnswer::hand_out && !committed) {
      owner->close_later(this);
    }
  }
};

SignInPopups::SignInPopups(Setup setup) : setup_(std::move(setup)) {}

// The windows must go while popups_ and setup_ still exist, since each "destroy" comes back
// through forget().
SignInPopups::~SignInPopups() { close_all(); }

GtkWidget* SignInPopups::open(WebKitWebView* opener) {
  // At the limit nothing has been touched yet, and the null makes the engine open no window.
  if (popups_.size() >= core::kMaxSignInPopups) return nullptr;
  setup_.scripts.suspend();  // before the popup's first document
  if (setup_.scripts_held_back) setup_.scripts_held_back();
  auto popup = std::make_unique<Popup>();
  popup->owner = this;
  // The related view can only be given at construction, not set later.
  popup->view = retain(
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, nullptr)));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  popup->window = retain(window);
  gtk_window_set_title(GTK_WINDOW(window), kUntitled);
  GtkWidget* parent = gtk_widget_get_toplevel(GTK_WIDGET(opener));
  // For a view outside any window the top-level lookup does not return a window, so there may be
  // no parent to attach to.
  if (GTK_IS_WINDOW(parent)) {
    gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(parent));
    gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
  }
  // No size is known yet; on_ready_to_show() sizes the window again from what the page asked for.
  const core::PopupSize size = core::sign_in_popup_size(0, 0);
  gtk_window_set_default_size(GTK_WINDOW(window), size.width, size.height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(popup->view.get()));

  WebKitWebView* view = popup->view.get();
  Popup* raw = popup.get();
  popup->policy = std::make_unique<PagePolicy>(PagePolicy::Setup{
      view, [raw] { return raw->context(); }, setup_.launcher,
      [raw](const core::PolicyQuestion& q, const core::PolicyVerdict& v) { raw->decided(q, v); }});
  popup->input = std::make_unique<UserInputWatch>(GTK_WIDGET(view), setup_.input);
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
  // The record is moved away here, which is why view and raw were taken from it first.
  popups_.push_back(std::move(popup));
  log::expected("sign-in popup opened");
  return GTK_WIDGET(view);
}

void SignInPopups::close_all() {
  while (!popups_.empty()) {
    Popup* last = popups_.back().get();
    gtk_widget_destroy(last->window.get());  // forgets it
    // Ends the loop even if "destroy" did not reach forget(). The pointer is only compared, as the
    // record may be freed: with three popups, destroying the third leaves the second at the back
    // and nothing more is popped.
    if (!popups_.empty() && popups_.back().get() == last) popups_.pop_back();
  }
}

void SignInPopups::close_later(Popup* popup) {
  if (popup->close_source) return;
  popup->close_source = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Popup*>(data);
        // Cleared before the destroy, which frees the record: its destructor must not remove the
        // source that is running now. p is not valid after the next call.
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
  // With two popups open, closing one leaves the scripts held back; closing the other brings them
  // back.
  if (popups_.empty()) setup_.scripts.resume();
}

void SignInPopups::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* popup = static_cast<Popup*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    // Never reset, so a popup that has shown a page stays open when a later address goes to the
    // browser.
    popup->committed = true;
  } else if (event == WEBKIT_LOAD_REDIRECTED) {
    const std::string uri = shown_by(view);
    if (!core::sign_in_popup_may_show(popup->owner->setup_.places(), uri)) {
      webkit_web_view_stop_loading(view);
      popup->owner->setup_.launcher.hand_out(uri, popup->policy->user_gesture(uri));
      if (!popup->committed) popup->owner->close_later(popup);
    }
  }
}

// No error page in place of the sign-in for an address that went to the browser instead.
gboolean SignInPopups::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*,
                                      gpointer data) {
  auto* popup = static_cast<Popup*>(data);
  // TRUE tells the engine the failure is dealt with; FALSE lets it show its own error page for an
  // address the popup may show.
  return core::sign_in_popup_may_show(popup->owner->setup_.places(), to_string(uri)) ? FALSE : TRUE;
}

void SignInPopups::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                 gpointer data) {
  auto* popup = static_cast<Popup*>(data);
  popup->owner->close_later(popup);
}

GtkWidget* SignInPopups::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                   gpointer data) {
  auto* popup = static_cast<Popup*>(data);
  // A popup opened from a popup is judged by this popup's policy and counts towards the same
  // limit.
  return popup->policy->new_window(action) ? popup->owner->open(view) : nullptr;
}

void SignInPopups::on_ready_to_show(WebKitWebView* view, gpointer data) {
  auto* popup = static_cast<Popup*>(data);
  GdkRectangle asked{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &asked);
  // Only the width and height the page asked for are used; its position is not.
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
  gtk_window_set_title(GTK_WINDOW(popup->window.get()), title.empty() ? kUntitled : title.c_str());
}

void SignInPopups::on_window_destroyed(GtkWidget*, gpointer data) {
  auto* popup = static_cast<Popup*>(data);
  // Reached whoever destroyed the window, be it the user, the parent window or this class. The
  // record is gone when forget() returns.
  popup->owner->forget(popup);
}

}  // namespace brenvale::platform::gtk
