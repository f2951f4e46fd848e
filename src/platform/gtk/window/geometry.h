// The window-state store's view of a GtkWindow, in GTK's logical pixels.
//
// A window that is not on screen (not yet
// shown, or hidden to the tray) answers with what it had when it was last on screen, or with
// what was last applied to it: GTK forgets a hidden window's position and the window manager
// drops its maximized state when it is withdrawn.
#pragma once

#include <gtk/gtk.h>

#include "core/window/fit.h"
#include "core/window/geometry.h"
#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {

// The work area (the monitor less panels and docks), logical pixels, of the monitor at the
// logical point (x, y), or of the primary monitor when there is no point; 0 × 0 when unknown.
core::LogicalSize work_area_of(GdkDisplay* display, const GdkPoint* point);

class GtkWindowGeometry final : public core::WindowGeometry {
 public:
  explicit GtkWindowGeometry(GtkWindow* window);

  core::WindowSize inner_size() const override;
  core::WindowPosition outer_position() const override;
  // The outer position the window had when `event` was sent: the place of the client area
  // that the event carries, less the window manager's frame, as GDK reckons the outer
  // position. outer_position() asks the X server now, which may be ahead of the events still
  // waiting: a window manager that animates a minimise moves the frame away before the
  // program has read that the window is minimised.
  core::WindowPosition outer_position_at(const GdkEventConfigure& event) const;
  bool is_maximized() const override;
  bool is_minimized() const override;
  bool is_decorated() const override;
  bool is_fullscreen() const override;
  std::vector<core::MonitorArea> monitors() const override;
  bool tells_position() const override;
  int scale() const override;

  Result<void> set_decorations(bool decorated) override;
  Result<void> set_outer_position(core::WindowPosition position) override;
  Result<void> set_inner_size(core::WindowSize size) override;
  Result<void> maximize() override;
  Result<void> set_fullscreen(bool fullscreen) override;

  // From a window-state-event: keeps the maximized, minimized and fullscreen state of the
  // window while it is on screen.
  void state_changed(GdkWindowState state);

  GtkWindow* window() const { return window_.get(); }

 private:
  // Mapped and not withdrawn: what GTK and GDK report is the window's real geometry.
  bool on_screen() const;
  GdkWindowState live_state() const;

  GObjectPtr<GtkWindow> window_;
  // The last values seen on screen or applied; mutable because reading refreshes them.
  mutable core::WindowSize size_;
  mutable core::WindowPosition position_;
  mutable bool maximized_ = false;
  mutable bool minimized_ = false;
  mutable bool fullscreen_ = false;
};

}  // namespace brenvale::platform::gtk
