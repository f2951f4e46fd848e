/*
 * Follows one web view's load-changed signal and, at each commit, replaces the recorded URL and
 * origin and counts up before telling the listeners.
 */
#include "platform/gtk/page/committed_document.h"

#include "config/allow_list.h"
#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {

CommittedDocument::CommittedDocument(WebKitWebView* view) : view_(view) {
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

// The signal handler holds a bare `this`, so it must be disconnected before this object goes.
CommittedDocument::~CommittedDocument() { g_signal_handlers_disconnect_by_data(view_, this); }

void CommittedDocument::on_load_changed(WebKitWebView* view, WebKitLoadEvent event,
                                        gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* document = static_cast<CommittedDocument*>(self);
  document->url_ = to_string(webkit_web_view_get_uri(view));
  document->origin_ = config::origin_of(document->url_);
  ++document->number_;
  // Called last, so a listener already sees the new document's values.
  for (const auto& listener : document->listeners_) listener();
}

}  // namespace brenvale::platform::gtk
