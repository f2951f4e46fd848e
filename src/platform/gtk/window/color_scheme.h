// The window's colour scheme: light or dark by the desktop's settings (GTK's own, and the
// settings portal's color-scheme where a portal answers, which is handed to GTK and so to the
// engine), followed while the program runs. The window and the webview are filled with the start
// screen's background of that scheme, so the first frames, drawn before any page, already match
// the start screen: no white flash under a dark desktop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "core/window/color_scheme.h"
#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {

class ColorScheme {
 public:
  ColorScheme(GtkWindow* window, WebKitWebView* view);
  ~ColorScheme();
  ColorScheme(const ColorScheme&) = delete;
  ColorScheme& operator=(const ColorScheme&) = delete;

 private:
  void apply();
  void portal_says(GVariant* value);
  static void on_setting(GObject*, GParamSpec*, gpointer self);
  void on_bus(GDBusConnection* bus, const std::string& error);
  static void on_read(GObject* bus, GAsyncResult* result, gpointer self);
  static void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                         const gchar*, GVariant* parameters, gpointer self);

  GtkWindow* window_;
  WebKitWebView* view_;
  GtkSettings* settings_;
  GObjectPtr<GtkCssProvider> css_;
  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<GDBusConnection> bus_;
  guint portal_signal_ = 0;
  bool portal_made_dark_ = false;  // the portal's preference is what set prefer-dark
  std::optional<bool> applied_;
};

}  // namespace brenvale::platform::gtk
