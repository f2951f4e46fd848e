// The main window's webview: its engine context with the two schemes, the injected scripts,
// the engine settings, and the behaviours a user of the panel expects (permissions, links
// that ask for a new window, recovery from a crashed web process).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "config/config.h"
#include "core/engine_settings.h"
#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/ipc_scheme.h"
#include "platform/gtk/notifications.h"

namespace brenvale::platform::gtk {

class WebView {
 public:
  struct Setup {
    const config::Materialised& materialised;
    const config::WindowEntry& entry;
    IpcScheme& ipc;
    Notifier* notifier;                 // null: the engine shows web notifications itself
    core::EngineSettings engine = {};
  };

  explicit WebView(const Setup& setup);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  WebKitWebView* view() const { return view_; }

  // The window's first page: the start screen under the asset scheme.
  std::string start_url() const;
  void load_start_screen();
  void eval(const std::string& script);
  // Delivers the event when the page's origin may listen; the page checks its own origin too.
  void emit(const std::string& event, const std::string& payload_json);
  // Origin of the document committed in the main frame ("null" before the first one).
  const std::string& page_origin() const { return page_origin_; }

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request,
                                gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer self);
  static gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification,
                                       gpointer self);

  bool allows(std::string_view command) const;

  const config::Materialised& materialised_;
  const config::WindowEntry& entry_;
  Notifier* notifier_;
  GObjectPtr<WebKitWebContext> context_;
  WebKitWebView* view_ = nullptr;  // owned by the window once packed; we hold a reference
  std::string page_origin_ = "null";
};

}  // namespace brenvale::platform::gtk
