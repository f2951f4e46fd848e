// Printing the page the main window shows, through the desktop's print dialog: Ctrl+P and the
// panel's window.print() (which the panel's page script hands to the shell) open it, without
// a nested main loop, so the shell keeps answering and quits promptly while it is open. The
// choices made in it (printer, paper, pages) are offered again by the next one.
//
// The engine's own print request names no frame, so it is refused as if a frame of another
// origin had asked: a frame gets no dialog in the panel's name.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {

class PagePrint {
 public:
  PagePrint(WebKitWebView* view, GtkWindow* parent);
  ~PagePrint();
  PagePrint(const PagePrint&) = delete;
  PagePrint& operator=(const PagePrint&) = delete;

  // Opens the print dialog for the main frame's page; brings an open one to the front instead.
  void open_dialog();

 private:
  static gboolean on_engine_print(WebKitWebView* view, WebKitPrintOperation* operation,
                                  gpointer self);
  static void on_response(GtkDialog* dialog, gint response, gpointer self);
  static void on_failed(WebKitPrintOperation* operation, GError* error, gpointer self);

  WebKitWebView* view_;
  GtkWindow* parent_;
  GtkWidget* dialog_ = nullptr;
  GObjectPtr<GtkPrintSettings> settings_;
  GObjectPtr<GtkPageSetup> page_setup_;
};

}  // namespace brenvale::platform::gtk
