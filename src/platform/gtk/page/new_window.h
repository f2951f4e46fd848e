// Sign-in popups: the small windows in which an identity provider's sign-in page, opened by
// the panel with window.open, runs beside the panel. Each popup's view is related to the view
// that opened it (same web process), so that window.opener and postMessage reach the panel.
// A popup gets no bridge, no page scripts, no permission, no notification and no download;
// its main frame stays on the sign-in and panel origins, anything else goes to the browser
// (the same rules as the main window's, core::decide_policy, in a popup's role). It closes
// when its page calls window.close(), when the user closes it, and when the panel that opened
// it goes away.
//
// The engine gives a related view its opener's user content manager, whatever the view was
// made with, so the shell's scripts are held back from new documents while a popup is open.
// The panel's own document keeps the ones it has; before the main window shows a new
// document, close_all() closes the popups and the scripts come back.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/page/leaving.h"
#include "core/page/places.h"
#include "platform/gtk/page/leaving.h"
#include "platform/gtk/page/scripts.h"

namespace brenvale::platform::gtk {

class SignInPopups {
 public:
  struct Setup {
    std::function<core::PagePlaces()> places;
    HandOutLauncher& launcher;
    PageScripts& scripts;    // the main view's, which every popup shares
    core::UserInput& input;  // the window's: presses in a popup count too
    // The main view's new documents go without the program's scripts from now on.
    std::function<void()> scripts_held_back;
  };

  explicit SignInPopups(Setup setup);
  ~SignInPopups();  // closes every popup
  SignInPopups(const SignInPopups&) = delete;
  SignInPopups& operator=(const SignInPopups&) = delete;

  // A new popup beside `opener` (the panel's view or a popup's), once the rules said so: its
  // view, which the engine's "create" returns.
  GtkWidget* open(WebKitWebView* opener);
  void close_all();
  std::size_t count() const { return popups_.size(); }

 private:
  struct Popup;

  void close_later(Popup* popup);
  void forget(Popup* popup);

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer popup);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer popup);
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer popup);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action,
                              gpointer popup);
  static void on_ready_to_show(WebKitWebView* view, gpointer popup);
  static void on_close(WebKitWebView* view, gpointer popup);
  static void on_title(GObject* view, GParamSpec*, gpointer popup);
  static void on_window_destroyed(GtkWidget* window, gpointer popup);

  Setup setup_;
  std::vector<std::unique_ptr<Popup>> popups_;
};

}  // namespace brenvale::platform::gtk
