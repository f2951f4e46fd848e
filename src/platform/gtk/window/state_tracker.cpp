#include "platform/gtk/window/state_tracker.h"

#include <utility>

namespace brenvale::platform::gtk {

namespace {
// Long enough to span the configure and state events of one change, short enough that a
// close or quit right after a move still finds it followed.
constexpr guint kSettleMilliseconds = 150;

// A state of the window from the past, which the store reads and never changes.
class PastState : public core::WindowGeometry {
 public:
  bool is_minimized() const override { return false; }
  Result<void> set_decorations(bool) override { return read_only(); }
  Result<void> set_outer_position(core::WindowPosition) override { return read_only(); }
  Result<void> set_inner_size(core::WindowSize) override { return read_only(); }
  Result<void> maximize() override { return read_only(); }
  Result<void> set_fullscreen(bool) override { return read_only(); }

 private:
  static Result<void> read_only() { return Error{"a past state cannot be changed"}; }
};

// The window with the size and position its last configure event told, the rest as it reads
// now, minimised as `minimized` says: not, for the moment just before a minimise that is being
// reported. The position read now may be one the window manager has already moved the frame
// to on its way to minimise it. Only read from.
class AsLastSeen final : public PastState {
 public:
  AsLastSeen(const core::WindowGeometry& window, core::WindowSize size,
             core::WindowPosition position, bool minimized)
      : window_(window), size_(size), position_(position), minimized_(minimized) {}

  core::WindowSize inner_size() const override { return size_; }
  core::WindowPosition outer_position() const override { return position_; }
  bool is_minimized() const override { return minimized_; }
  bool is_maximized() const override { return window_.is_maximized(); }
  bool is_decorated() const override { return window_.is_decorated(); }
  bool is_fullscreen() const override { return window_.is_fullscreen(); }
  std::vector<core::MonitorArea> monitors() const override { return window_.monitors(); }
  bool tells_position() const override { return window_.tells_position(); }
  int scale() const override { return window_.scale(); }

 private:
  const core::WindowGeometry& window_;
  core::WindowSize size_;
  core::WindowPosition position_;
  bool minimized_;
};

// The window as it was at one moment, every value read then. Only read from.
class Snapshot final : public PastState {
 public:
  explicit Snapshot(const core::WindowGeometry& window)
      : size_(window.inner_size()),
        position_(window.outer_position()),
        maximized_(window.is_maximized()),
        decorated_(window.is_decorated()),
        fullscreen_(window.is_fullscreen()),
        monitors_(window.monitors()),
        tells_position_(window.tells_position()),
        scale_(window.scale()) {}

  core::WindowSize inner_size() const override { return size_; }
  core::WindowPosition outer_position() const override { return position_; }
  bool is_maximized() const override { return maximized_; }
  bool is_decorated() const override { return decorated_; }
  bool is_fullscreen() const override { return fullscreen_; }
  std::vector<core::MonitorArea> monitors() const override { return monitors_; }
  bool tells_position() const override { return tells_position_; }
  int scale() const override { return scale_; }

 private:
  core::WindowSize size_;
  core::WindowPosition position_;
  bool maximized_;
  bool decorated_;
  bool fullscreen_;
  std::vector<core::MonitorArea> monitors_;
  bool tells_position_;
  int scale_;
};

}  // namespace

WindowStateTracker::WindowStateTracker(GtkWindow* window, core::WindowStateStore& store,
                                       std::string label)
    : geometry_(window), store_(store), label_(std::move(label)) {
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
}

WindowStateTracker::~WindowStateTracker() {
  g_signal_handlers_disconnect_by_data(geometry_.window(), this);
  if (settle_source_ != 0) g_source_remove(settle_source_);
}

Result<void> WindowStateTracker::restore() { return store_.restore(label_, geometry_); }

void WindowStateTracker::close_requested() { store_.close_requested(label_, geometry()); }

void WindowStateTracker::page_fullscreen(bool on) {
  if (on) {
    leaving_page_fullscreen_ = false;
    // Asked before the window goes full screen: what it is now is what it was before.
    if (!before_page_fullscreen_) before_page_fullscreen_ = std::make_unique<Snapshot>(geometry_);
  } else if (before_page_fullscreen_) {
    // Followed again once the window manager has taken the window out of full screen.
    leaving_page_fullscreen_ = true;
  }
}

gboolean WindowStateTracker::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* tracker = static_cast<WindowStateTracker*>(self);
  if (tracker->before_page_fullscreen_) return FALSE;
  if (!tracker->store_.restoring()) {
    if (!tracker->geometry_.is_minimized()) {
      tracker->seen_size_ = tracker->geometry_.inner_size();
      tracker->seen_position_ = tracker->geometry_.outer_position_at(*event);
      tracker->seen_ = true;
    }
    tracker->follow_soon();
  }
  return FALSE;
}

gboolean WindowStateTracker::on_window_state(GtkWidget*, GdkEventWindowState* event,
                                             gpointer self) {
  auto* tracker = static_cast<WindowStateTracker*>(self);
  if (tracker->before_page_fullscreen_) {
    tracker->geometry_.state_changed(event->new_window_state);
    if (tracker->leaving_page_fullscreen_ &&
        (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) == 0) {
      tracker->before_page_fullscreen_.reset();
      tracker->leaving_page_fullscreen_ = false;
      tracker->follow_soon();
    }
    return FALSE;
  }
  // A move or resize still settling when the window is minimised happened before it: record
  // it now, or it would be read once the window is minimized and dropped.
  const bool minimising = (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0 &&
                          (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  if (minimising && tracker->seen_ && tracker->settle_source_ != 0 &&
      !tracker->store_.restoring()) {
    g_source_remove(tracker->settle_source_);
    tracker->settle_source_ = 0;
    const AsLastSeen before(tracker->geometry_, tracker->seen_size_, tracker->seen_position_,
                            false);
    tracker->store_.window_moved(tracker->label_, before);
    tracker->store_.window_resized(tracker->label_, before);
  }
  tracker->geometry_.state_changed(event->new_window_state);
  if (!tracker->store_.restoring()) tracker->follow_soon();
  return FALSE;
}

void WindowStateTracker::follow_soon() {
  if (settle_source_ != 0) g_source_remove(settle_source_);
  settle_source_ = g_timeout_add(kSettleMilliseconds, on_settled, this);
}

gboolean WindowStateTracker::on_settled(gpointer self) {
  auto* tracker = static_cast<WindowStateTracker*>(self);
  tracker->settle_source_ = 0;
  if (tracker->before_page_fullscreen_) return G_SOURCE_REMOVE;
  // As the last configure event told it; before any came, as the window reads now.
  const AsLastSeen seen(tracker->geometry_, tracker->seen_size_, tracker->seen_position_,
                        tracker->geometry_.is_minimized());
  const core::WindowGeometry& window =
      tracker->seen_ ? static_cast<const core::WindowGeometry&>(seen) : tracker->geometry_;
  tracker->store_.window_moved(tracker->label_, window);
  tracker->store_.window_resized(tracker->label_, window);
  return G_SOURCE_REMOVE;
}

}  // namespace brenvale::platform::gtk
