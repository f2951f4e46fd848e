/*
 * Reads and changes a GtkWindow's size, place and state, with a cache for the times when GTK's own
 * answers do not count. While the window is on screen, a getter asks GTK or GDK, stores the answer
 * and returns it; otherwise it returns what is stored. The setters and state_changed write the
 * same fields, so a hidden window still has an answer. Since const getters refresh the cache, how
 * recent a stored value is depends on when it was last read, set or reported.
 */
#include "platform/gtk/window/geometry.h"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

namespace brenvale::platform::gtk {

namespace {

// GTK's sizes are signed; a negative one would turn into a huge unsigned number, so it becomes 0.
std::uint32_t length(int logical) { return logical <= 0 ? 0 : static_cast<std::uint32_t>(logical); }

#ifdef GDK_WINDOWING_X11
// The left and top of the frame the window manager put around the window
// (_NET_FRAME_EXTENTS), logical pixels; nullopt when it tells none.
std::optional<GdkPoint> frame_left_top(GdkWindow* window) {
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint bytes = 0;
  guchar* data = nullptr;
  // The length is counted in bytes of 32-bit items, so 4 * 4 asks for the four extents.
  if (!gdk_property_get(window, gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"),
                        gdk_atom_intern_static_string("CARDINAL"), 0, 4 * 4, FALSE, &type, &format,
                        &bytes, &data)) {
    return std::nullopt;
  }
  std::optional<GdkPoint> left_top;
  // 32-bit items come as longs: left, right, top, bottom.
  if (format == 32 && bytes == 4 * static_cast<gint>(sizeof(long))) {
    const auto* extents = reinterpret_cast<const long*>(data);
    const int scale = std::max(1, gdk_window_get_scale_factor(window));
    // The property is in device pixels: a left of 4 and a top of 74 at scale 2 give 2 and 37.
    left_top = GdkPoint{static_cast<int>(extents[0] / scale), static_cast<int>(extents[2] / scale)};
  }
  g_free(data);
  return left_top;
}
#endif

}  // namespace

core::LogicalSize work_area_of(GdkDisplay* display, const GdkPoint* point) {
  if (display == nullptr) return {};
  GdkMonitor* monitor = point ? gdk_display_get_monitor_at_point(display, point->x, point->y)
                              : gdk_display_get_primary_monitor(display);
  // A display may have no primary monitor, as under Wayland; the first one then stands in.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.width, area.height};
}

GtkWindowGeometry::GtkWindowGeometry(GtkWindow* window) : window_(retain(window)) {
  // Before the window is first shown GTK answers with what it will ask the window manager
  // for: the default size and the placement it computes (centred, when so configured).
  int width = 0, height = 0, x = 0, y = 0;
  // This fills the cache, so the getters have something to return before the window is first
  // mapped.
  gtk_window_get_size(window, &width, &height);
  gtk_window_get_position(window, &x, &y);
  size_ = {length(width), length(height)};
  position_ = {x, y};
  maximized_ = gtk_window_is_maximized(window);
  // A window not yet realised has no GdkWindow; the minimized and fullscreen flags then keep their
  // false defaults.
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window))) {
    const GdkWindowState state = gdk_window_get_state(gdk_window);
    maximized_ = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    minimized_ = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    fullscreen_ = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  }
}

int GtkWindowGeometry::scale() const {
  const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_.get()));
  return s > 0 ? s : 1;
}

GdkWindowState GtkWindowGeometry::live_state() const {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_.get()));
  // Withdrawn stands for "no GdkWindow yet", which makes on_screen() false and keeps the getters
  // on the stored values.
  return gdk_window ? gdk_window_get_state(gdk_window) : GDK_WINDOW_STATE_WITHDRAWN;
}

bool GtkWindowGeometry::on_screen() const {
  return gtk_widget_get_mapped(GTK_WIDGET(window_.get())) &&
         (live_state() & GDK_WINDOW_STATE_WITHDRAWN) == 0;
}

core::WindowSize GtkWindowGeometry::inner_size() const {
  if (on_screen()) {
    int width = 0, height = 0;
    gtk_window_get_size(window_.get(), &width, &height);
    // Stored as well as returned, so the last size read on screen is the one given once the window
    // is hidden.
    size_ = {length(width), length(height)};
  }
  return size_;
}

core::WindowPosition GtkWindowGeometry::outer_position() const {
  if (on_screen()) {
    int x = 0, y = 0;
    gtk_window_get_position(window_.get(), &x, &y);
    position_ = {x, y};
  }
  return position_;
}

core::WindowPosition GtkWindowGeometry::outer_position_at(const GdkEventConfigure& event) const {
#ifdef GDK_WINDOWING_X11
  if (event.window && GDK_IS_X11_WINDOW(event.window)) {
    if (const auto frame = frame_left_top(event.window)) {
      // With the client area at (100, 137) and a frame of 2 left and 37 top, the outer position is
      // (98, 100). The cache is not touched.
      return {event.x - frame->x, event.y - frame->y};
    }
  }
#else
  (void)event;
#endif
  // Reached on other backends, and on X11 when the window manager gives no usable extents.
  return outer_position();
}

bool GtkWindowGeometry::is_maximized() const {
  // Off screen the live state is not consulted: withdrawing clears the flag, and reading it then
  // would lose the stored one.
  if (on_screen()) maximized_ = (live_state() & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return maximized_;
}

bool GtkWindowGeometry::is_minimized() const {
  if (on_screen()) minimized_ = (live_state() & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return minimized_;
}

bool GtkWindowGeometry::is_fullscreen() const {
  if (on_screen()) fullscreen_ = (live_state() & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return fullscreen_;
}

bool GtkWindowGeometry::is_decorated() const { return gtk_window_get_decorated(window_.get()); }

std::vector<core::MonitorArea> GtkWindowGeometry::monitors() const {
  std::vector<core::MonitorArea> areas;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_.get()));
  if (display == nullptr) return areas;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor == nullptr) continue;
    GdkRectangle r{};
    gdk_monitor_get_geometry(monitor, &r);
    // Left and top may be other than 0, as monitors share one coordinate space.
    areas.push_back({r.x, r.y, r.width, r.height});
  }
  return areas;
}

void GtkWindowGeometry::state_changed(GdkWindowState state) {
  // Withdrawing (hiding) a window clears its states; what it had on screen stays.
  if ((state & GDK_WINDOW_STATE_WITHDRAWN) != 0) return;
  maximized_ = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  minimized_ = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  fullscreen_ = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Result<void> GtkWindowGeometry::set_decorations(bool decorated) {
  gtk_window_set_decorated(window_.get(), decorated);
  return {};
}

bool GtkWindowGeometry::tells_position() const {
#ifdef GDK_WINDOWING_WAYLAND
  // Wayland does not tell a client where its window is, so a position read there means nothing.
  if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window_.get())))) return false;
#endif
  return true;
}

Result<void> GtkWindowGeometry::set_outer_position(core::WindowPosition position) {
  gtk_window_move(window_.get(), position.x, position.y);
  // Stored at once, because a hidden window is not asked again and set_inner_size picks its
  // monitor by this field.
  position_ = position;
  return {};
}

Result<void> GtkWindowGeometry::set_inner_size(core::WindowSize size) {
  const std::uint32_t width = size.width;
  const std::uint32_t height = size.height;
  if (width == 0 || height == 0) return Error{"a window cannot be resized to nothing"};
  // GTK takes the size as int; a larger value would not survive the casts.
  if (width > INT_MAX || height > INT_MAX) return Error{"window size out of range"};
  // A size saved on a larger screen is reduced to the work area of the monitor the window
  // opens on.
  const GdkPoint at{position_.x, position_.y};
  const core::LogicalSize fitted = core::fit_to_work_area(
      {width, height}, work_area_of(gtk_widget_get_display(GTK_WIDGET(window_.get())), &at));
  gtk_window_resize(window_.get(), static_cast<int>(fitted.width), static_cast<int>(fitted.height));
  size_ = size;
  return {};
}

Result<void> GtkWindowGeometry::maximize() {
  gtk_window_maximize(window_.get());
  // Gives a hidden window its answer. On screen, the next is_maximized() reads the live state
  // again, which may trail this request until the window manager acts.
  maximized_ = true;
  return {};
}

Result<void> GtkWindowGeometry::set_fullscreen(bool fullscreen) {
  if (fullscreen) {
    gtk_window_fullscreen(window_.get());
  } else {
    gtk_window_unfullscreen(window_.get());
  }
  // Stored for a hidden window, as in maximize().
  fullscreen_ = fullscreen;
  return {};
}

}  // namespace brenvale::platform::gtk
