// Keeps the window-state store in step with one GtkWindow: restores it when it is built and
// feeds its moves, resizes and state changes to the store's follow rules.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "base/result.h"
#include "core/window/state.h"
#include "platform/gtk/window/geometry.h"

namespace brenvale::platform::gtk {

class WindowStateTracker {
 public:
  // Starts following `window` under `label`; the store must outlive the tracker.
  WindowStateTracker(GtkWindow* window, core::WindowStateStore& store, std::string label);
  ~WindowStateTracker();
  WindowStateTracker(const WindowStateTracker&) = delete;
  WindowStateTracker& operator=(const WindowStateTracker&) = delete;

  // While the window is built, before it is shown.
  Result<void> restore();
  // On a close request, before the window hides.
  void close_requested();

  // The page took the whole screen (requestFullscreen) or gave it back. While it holds it,
  // the store follows nothing and sees the window as it was before: a page's full screen is
  // never saved, nor the screen's size as the window's.
  void page_fullscreen(bool on);

  const core::WindowGeometry& geometry() const {
    if (before_page_fullscreen_) return *before_page_fullscreen_;
    return geometry_;
  }
  const std::string& label() const { return label_; }

 private:
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_settled(gpointer self);
  // Moves and resizes are read once the window has settled: a burst of events (a maximize, the
  // window manager placing a window it maps, a drag) counts as one change. Read at once, the
  // in-between positions of such a burst would take the place of the position before it.
  void follow_soon();

  GtkWindowGeometry geometry_;
  std::unique_ptr<core::WindowGeometry> before_page_fullscreen_;
  bool leaving_page_fullscreen_ = false;
  core::WindowStateStore& store_;
  std::string label_;
  guint settle_source_ = 0;
  // Size and position as the last configure event while not minimized told them: what a
  // settled change records, and a minimise that comes before the change has settled.
  core::WindowSize seen_size_;
  core::WindowPosition seen_position_;
  bool seen_ = false;
};

}  // namespace brenvale::platform::gtk
