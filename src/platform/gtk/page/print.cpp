/*
 * Shows a GTK print dialog that runs by signals and, once the user accepts, hands the page to
 * WebKit to print with the chosen settings. open_dialog() builds the dialog, on_response() stores
 * the settings and page setup in the object and starts the operation, and the next open_dialog()
 * puts them back. dialog_ is non-null exactly while a dialog exists, which keeps it to one at a
 * time.
 */
#include "platform/gtk/page/print.h"

#include <gtk/gtkunixprint.h>

#include "core/start/log.h"

namespace brenvale::platform::gtk {

PagePrint::PagePrint(WebKitWebView* view, GtkWindow* parent) : view_(view), parent_(parent) {
  g_signal_connect(view_, "print", G_CALLBACK(on_engine_print), this);
}

PagePrint::~PagePrint() {
  // The view may outlive this object, so its "print" handler must go before the pointer it carries
  // dangles.
  g_signal_handlers_disconnect_by_data(view_, this);
  if (dialog_) gtk_widget_destroy(dialog_);
}

gboolean PagePrint::on_engine_print(WebKitWebView*, WebKitPrintOperation*, gpointer) {
  log::expected("print: refused a request the engine made for an unnamed frame");
  // TRUE tells the engine the request is handled, so it does not open its own dialog.
  return TRUE;
}

void PagePrint::open_dialog() {
  if (dialog_) {
    gtk_window_present(GTK_WINDOW(dialog_));
    return;
  }
  dialog_ = gtk_print_unix_dialog_new(nullptr, parent_);
  auto* dialog = GTK_PRINT_UNIX_DIALOG(dialog_);
  gtk_print_unix_dialog_set_embed_page_setup(dialog, TRUE);
  gtk_print_unix_dialog_set_manual_capabilities(
      dialog, GtkPrintCapabilities(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                   GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                                   GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_GENERATE_PDF |
                                   GTK_PRINT_CAPABILITY_NUMBER_UP |
                                   GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT));
  if (settings_) gtk_print_unix_dialog_set_settings(dialog, settings_.get());
  if (page_setup_) gtk_print_unix_dialog_set_page_setup(dialog, page_setup_.get());
  gtk_window_set_modal(GTK_WINDOW(dialog_), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog_), TRUE);
  g_signal_connect(dialog_, "response", G_CALLBACK(on_response), this);
  // Clears dialog_ however the dialog goes: by on_response(), by the destructor or along with the
  // parent window. Without it open_dialog() would present a freed widget.
  g_signal_connect(dialog_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<PagePrint*>(self)->dialog_ = nullptr;
                   }), this);
  gtk_widget_show(dialog_);
}

void PagePrint::on_response(GtkDialog* dialog, gint response, gpointer self) {
  auto* print = static_cast<PagePrint*>(self);
  auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
  if (response == GTK_RESPONSE_OK) {
    // This getter gives a reference of our own, while the page setup below is borrowed and needs
    // retain().
    GObjectPtr<GtkPrintSettings> settings(gtk_print_unix_dialog_get_settings(unix_dialog));
    if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unix_dialog)) {
      // The operation shows no dialog of its own and finds the printer by the name in the
      // settings.
      gtk_print_settings_set_printer(settings.get(), gtk_printer_get_name(printer));
    }
    print->settings_ = std::move(settings);
    print->page_setup_ = retain(gtk_print_unix_dialog_get_page_setup(unix_dialog));
    auto operation = adopt(webkit_print_operation_new(print->view_));
    webkit_print_operation_set_print_settings(operation.get(), print->settings_.get());
    webkit_print_operation_set_page_setup(operation.get(), print->page_setup_.get());
    // No object is passed along, because the operation can outlive this one.
    g_signal_connect(operation.get(), "failed", G_CALLBACK(on_failed), nullptr);
    // The operation holds itself until the page has gone to the printer.
    webkit_print_operation_print(operation.get());
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void PagePrint::on_failed(WebKitPrintOperation*, GError* error, gpointer) {
  log::unexpected(std::string("print: the page was not printed: ") +
                  (error && error->message ? error->message : "unknown error"));
}

}  // namespace brenvale::platform::gtk
