#include "platform/gtk/page/navigation_guard.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "core/start/log.h"
#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {
namespace {

using Clock = core::SignInTrip::Clock;

// Errors after which the engine shows no error page of its own.
bool is_cancellation(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR,
                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

}  // namespace

NavigationGuard::NavigationGuard(Setup setup) : setup_(std::move(setup)) {
  policy_ = std::make_unique<PagePolicy>(PagePolicy::Setup{
      setup_.view, setup_.context, setup_.launcher,
      [this](const core::PolicyQuestion& q, const core::PolicyVerdict& v) { decided(q, v); }});
  setup_.document.on_commit([this] { committed(); });
  g_signal_connect(setup_.view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(setup_.view, "load-failed", G_CALLBACK(on_load_failed), this);
}

NavigationGuard::~NavigationGuard() {
  if (trip_timer_) g_source_remove(trip_timer_);
  g_signal_handlers_disconnect_by_data(setup_.view, this);
}

bool NavigationGuard::lost() const {
  if (error_page_) return true;
  switch (shown_) {
    case core::PageKind::built_in:
    case core::PageKind::panel:
      return false;
    case core::PageKind::sign_in:
      return trip_.overdue(Clock::now());
    case core::PageKind::foreign:
      break;
  }
  return true;
}

// The main frame's document is about to come: it gets the scripts its place allows.
void NavigationGuard::decided(const core::PolicyQuestion& question,
                              const core::PolicyVerdict& verdict) {
  if (question.kind != core::PolicyKind::response || !question.main_frame ||
      question.would_download || verdict.answer != core::PolicyAnswer::engine) {
    return;
  }
  if (setup_.before_new_document) setup_.before_new_document();
  setup_.scripts.prepare_for(question.url, setup_.places().trusted(question.url));
}

void NavigationGuard::committed() {
  const auto now = Clock::now();
  shown_ = setup_.places().classify(setup_.document.url());
  error_page_ = error_page_next_;
  error_page_next_ = false;
  trip_.committed(shown_, now);
  if (trip_timer_) {
    g_source_remove(trip_timer_);
    trip_timer_ = 0;
  }
  if (auto started = trip_.started()) {
    const auto left = std::chrono::ceil<std::chrono::seconds>(*started + core::SignInTrip::kLimit - now);
    trip_timer_ = g_timeout_add_seconds(static_cast<guint>(std::max<std::int64_t>(left.count(), 1)),
                                        on_trip_lapsed, this);
  }
}

gboolean NavigationGuard::on_trip_lapsed(gpointer self) {
  auto* guard = static_cast<NavigationGuard*>(self);
  guard->trip_timer_ = 0;
  if (guard->shown_ == core::PageKind::sign_in && guard->trip_.overdue(Clock::now())) {
    log::expected("the sign-in round trip took too long: back to the panel");
    if (guard->setup_.back_to_panel) guard->setup_.back_to_panel();
  }
  return G_SOURCE_REMOVE;
}

void NavigationGuard::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_REDIRECTED) return;
  auto* guard = static_cast<NavigationGuard*>(self);
  // A redirect away from the places the window may show: stop before the next request goes
  // out and hand out the first address outside them, with the gesture of the navigation the
  // redirect answers.
  const std::string uri = to_string(webkit_web_view_get_uri(view));
  if (!guard->setup_.places().main_frame_may_show(uri)) {
    webkit_web_view_stop_loading(view);
    guard->setup_.launcher.hand_out(uri, guard->policy_->user_gesture(uri));
  }
}

gboolean NavigationGuard::on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* uri,
                                         GError* error, gpointer self) {
  auto* guard = static_cast<NavigationGuard*>(self);
  if (is_cancellation(error)) return FALSE;
  const std::string failing = to_string(uri);
  if (!guard->setup_.places().main_frame_may_show(failing)) {
    // An address the window would not have shown anyway: the browser tells the user why.
    guard->setup_.launcher.hand_out(failing, guard->policy_->user_gesture(failing));
    return TRUE;
  }
  log::expected(failing + " did not load: " + (error ? error->message : "unknown error"));
  // The engine's error page takes the place of a document that never came.
  if (event != WEBKIT_LOAD_COMMITTED) guard->error_page_next_ = true;
  return FALSE;
}

}  // namespace brenvale::platform::gtk
