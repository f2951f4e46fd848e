// The dialogs that the main window's pages open with alert(), confirm(), prompt() and before
// leaving: shown by the program itself (not the engine), saying who asks as far as that can
// be told (core::dialog_asker), refused when a stranger could have asked without the user's
// gesture, and offering to stop the page's dialogs after a few in a row (core::PageDialogs).
// While a dialog waits for the user, the page's web process waits too: every frame of the
// page, the panel's own scripts included, stops until it is answered.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "core/page/leaving.h"
#include "core/page/dialogs.h"
#include "core/page/frames.h"

namespace brenvale::platform::gtk {

class PageDialogs {
 public:
  struct Setup {
    WebKitWebView* view;
    std::string product;                     // the program's name, as the dialogs say it
    std::function<core::Askers()> askers;    // who could be asking
    std::function<std::string()> page_origin;  // the main frame's document
    const core::UserInput& input;            // the user's presses in the window
  };

  explicit PageDialogs(Setup setup);
  ~PageDialogs();  // answers a dialog still open
  PageDialogs(const PageDialogs&) = delete;
  PageDialogs& operator=(const PageDialogs&) = delete;

  // The main frame has a new document: a dialog still open is answered, the rules start afresh.
  void new_page();

 private:
  struct Open;

  static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static void on_response(GtkDialog* dialog, gint response, gpointer self);
  void show(WebKitScriptDialog* dialog, core::DialogKind kind, bool offer_stop);
  void finish(bool accepted);

  Setup setup_;
  core::PageDialogs rules_;
  std::unique_ptr<Open> open_;
};

}  // namespace brenvale::platform::gtk
