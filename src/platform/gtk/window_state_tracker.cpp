/*
 * Reports a GTK window's moves and resizes to the window-state store after a pause rather than at
 * each event. Configure and state events restart one shared timer, and when it runs out the
 * geometry is handed to the store. Events that come while the store is restoring the window start
 * no timer, so they are not recorded as new changes.
 */
#include "platform/gtk/window_state_tracker.h"

#include <utility>

namespace brenvale::platform::gtk {

namespace {
// Long enough to span the configure and state events of one change, short enough that a
// close or quit right after a move still finds it followed.
constexpr guint kSettleMilliseconds = 150;
}  // namespace

WindowStateTracker::WindowStateTracker(GtkWindow* window, core::WindowStateStore& store,
                                       std::string label)
    : geometry_(window), store_(store), label_(std::move(label)) {
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
}

WindowStateTracker::~WindowStateTracker() {
  // Both handlers and the timer carry this pointer; left in place, they would call into a
  // destroyed tracker.
  g_signal_handlers_disconnect_by_data(geometry_.window(), this);
  if (settle_source_ != 0) g_source_remove(settle_source_);
}

Result<void> WindowStateTracker::restore() { return store_.restore(label_, geometry_); }

void WindowStateTracker::close_requested() { store_.close_requested(label_, geometry_); }

gboolean WindowStateTracker::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  auto* tracker = static_cast<WindowStateTracker*>(self);
  if (!tracker->store_.restoring()) tracker->follow_soon();
  return FALSE;
}

gboolean WindowStateTracker::on_window_state(GtkWidget*, GdkEventWindowState* event,
                                             gpointer self) {
  auto* tracker = static_cast<WindowStateTracker*>(self);
  // The geometry hears of the new state even during a restore; only the timer is held back.
  tracker->geometry_.state_changed(event->new_window_state);
  if (!tracker->store_.restoring()) tracker->follow_soon();
  return FALSE;
}

void WindowStateTracker::follow_soon() {
  // Each event starts the wait again: events at 0, 100 and 200 ms give one reading, at about 350
  // ms.
  if (settle_source_ != 0) g_source_remove(settle_source_);
  settle_source_ = g_timeout_add(kSettleMilliseconds, on_settled, this);
}

gboolean WindowStateTracker::on_settled(gpointer self) {
  auto* tracker = static_cast<WindowStateTracker*>(self);
  // Returning G_SOURCE_REMOVE ends this source, so its id is cleared first; a stale id would have
  // follow_soon() or the destructor remove a source that is gone.
  tracker->settle_source_ = 0;
  tracker->store_.window_moved(tracker->label_, tracker->geometry_);
  tracker->store_.window_resized(tracker->label_, tracker->geometry_);
  return G_SOURCE_REMOVE;
}

}  // namespace brenvale::platform::gtk
