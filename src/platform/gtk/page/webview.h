// The main window's webview: its engine context with the built-in pages' scheme, the injected
// scripts and the shell's message handler, the engine settings, and the behaviours a user of
// the panel expects (permissions, links that ask for a new window, dialogs, recovery from a
// crashed web process).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "config/config.h"
#include "core/engine/drawing.h"
#include "core/engine/settings.h"
#include "core/page/leaving.h"
#include "core/page/frames.h"
#include "core/page/places.h"
#include "core/page/policy.h"
#include "platform/gtk/bridge/answers.h"
#include "platform/gtk/page/committed_document.h"
#include "platform/gtk/page/context_menu.h"
#include "platform/gtk/page/dropped_addresses.h"
#include "platform/gtk/start/glib_ptr.h"
#include "platform/gtk/page/leaving.h"
#include "platform/gtk/bridge/ipc_messages.h"
#include "platform/gtk/page/navigation_guard.h"
#include "platform/gtk/notifications/notifications.h"
#include "platform/gtk/page/dialogs.h"
#include "platform/gtk/page/frames.h"
#include "platform/gtk/page/permissions.h"
#include "platform/gtk/page/scripts.h"
#include "platform/gtk/page/new_window.h"
#include "platform/gtk/page/user_input.h"

namespace brenvale::platform::gtk {

// The engine context with the built-in pages' scheme, made as soon as the display is open: it
// starts the engine's network process and has the panel's host resolved before the start
// screen probes it.
GObjectPtr<WebKitWebContext> prepare_web_context(const config::Materialised& materialised,
                                                 const core::EngineSettings& engine);

class WebView {
 public:
  struct Setup {
    const config::Materialised& materialised;
    const config::WindowEntry& entry;
    BridgeAnswers& bridge;
    Notifier* notifier;                 // null: the engine shows web notifications itself
    core::EngineSettings engine = {};
    core::Drawing drawing = core::Drawing::software;
    // The engine context made ahead by prepare_web_context; null: the view makes its own.
    WebKitWebContext* context = nullptr;
  };

  explicit WebView(const Setup& setup);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  WebKitWebView* view() const { return view_; }
  WebKitWebContext* context() const { return context_.get(); }
  // Where the main window's pages may be, with the panel URL as resolved now.
  core::PagePlaces places() const;
  // Who could be asking when the engine does not say which frame asks.
  core::Askers askers() const { return frames_->askers(); }

  // The window's first page: the start screen under the asset scheme.
  std::string start_url() const;
  void load_start_screen();
  // Shows `html` as the document at `base`, with the page scripts that address gets (the
  // engine asks no policy for such a load).
  void load_html(const std::string& html, const std::string& base);
  // The way back: the start screen again when the main frame shows a page it may not show
  // or the engine's error page.
  void bring_back_if_lost();
  void eval(const std::string& script);
  // The page's connection watch probes the panel's API now rather than at its next beat.
  void check_connection_now();
  // Delivers the event when the page's origin may listen; the page checks its own origin too.
  // `payload_json` is JSON text as the bridge's records write it.
  void emit(const std::string& event, const std::string& payload_json);
  // Told when the page takes the whole screen (true) and gives it back (false), before the
  // engine changes the window.
  void on_page_fullscreen(std::function<void(bool)> listener) { fullscreen_listener_ = std::move(listener); }
  // Origin of the document committed in the main frame ("null" before the first one).
  const std::string& page_origin() const { return document_->origin(); }

 private:
  core::PolicyContext policy_context() const;
  void committed();
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer self);
  static gboolean on_enter_fullscreen(WebKitWebView* view, gpointer self);
  static gboolean on_leave_fullscreen(WebKitWebView* view, gpointer self);
  static gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification,
                                       gpointer self);

  bool allows(std::string_view command) const;

  const config::Materialised& materialised_;
  const config::WindowEntry& entry_;
  Notifier* notifier_;
  GObjectPtr<WebKitWebContext> context_;
  WebKitWebView* view_ = nullptr;  // owned by the window once packed; we hold a reference
  core::UserInput input_;
  HandOutLauncher launcher_{input_};
  std::unique_ptr<PageScripts> scripts_;
  std::unique_ptr<IpcMessages> messages_;
  std::unique_ptr<FramesWatch> frames_;
  std::unique_ptr<CommittedDocument> document_;
  std::unique_ptr<UserInputWatch> input_watch_;
  std::unique_ptr<DropGuard> drops_;
  std::unique_ptr<NavigationGuard> guard_;
  std::unique_ptr<PagePermissions> permissions_;
  std::unique_ptr<PageDialogs> dialogs_;
  std::function<void(bool)> fullscreen_listener_;
  std::unique_ptr<ContextMenu> context_menu_;
  std::unique_ptr<SignInPopups> popups_;
  bool spelling_set_up_ = false;
};

}  // namespace brenvale::platform::gtk
