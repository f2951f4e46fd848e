// The main window's page zoom: Ctrl+plus (or Ctrl+= and the keypad's plus), Ctrl+minus and
// Ctrl+0 in the window, Ctrl+scroll over the page. The level applies to the whole view, so
// the start screen and the offline screen follow it; it is kept in its own small file and
// restored at start.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

#include "core/page/zoom_steps.h"

namespace brenvale::platform::gtk {

class PageZoom {
 public:
  // `file` empty: the level is not kept.
  PageZoom(GtkWindow* window, WebKitWebView* view, std::filesystem::path file);
  // Writes a change that is still waiting.
  ~PageZoom();
  PageZoom(const PageZoom&) = delete;
  PageZoom& operator=(const PageZoom&) = delete;

  int percent() const { return percent_; }
  void apply(core::ZoomCommand command);
  // Writes the level now when it changed since the last write.
  void save_now();

 private:
  static gboolean on_key(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean on_scroll(GtkWidget* widget, GdkEventScroll* event, gpointer self);
  static gboolean on_save_due(gpointer self);
  void load();
  void set(int percent);

  GtkWindow* window_;
  WebKitWebView* view_;
  std::filesystem::path file_;
  int percent_ = core::kDefaultZoomPercent;
  int saved_percent_ = core::kDefaultZoomPercent;
  double scroll_ = 0;  // smooth scrolling not yet turned into a step
  guint save_timer_ = 0;
};

}  // namespace brenvale::platform::gtk
