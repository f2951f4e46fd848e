/*
 * Keeps the last known geometry of windows by label and moves it between the map and live windows.
 * A label gets its entry from the initial map or from `restore`; the event followers and `save`
 * only update entries that exist, so a window has to be restored before its moves are followed.
 * `states_mutex_` guards the map and is released before a window is changed or the file is
 * written. `restoring_` makes the followers ignore the events that applying a saved state sets
 * off, which would otherwise overwrite that state halfway through.
 */
#include "core/window/state.h"

#include <array>
#include <utility>

#include "core/window/state_file.h"

namespace brenvale::core {

namespace {

bool has(StateFlags flags, StateFlag flag) { return (flags & flag) != 0; }

// The far edges are excluded, so with two 1920-wide monitors side by side x = 1920 belongs to the
// second alone.
bool on_monitor(std::int64_t px, std::int64_t py, const MonitorArea& m) {
  return px >= m.x && px < m.x + m.width && py >= m.y && py < m.y + m.height;
}

// Marks a restore in progress for as long as it lives.
class RestoringMark {
 public:
  explicit RestoringMark(std::atomic<bool>& flag) : flag_(flag) { flag_.store(true); }
  // Clearing in the destructor covers each way out of `restore`, including an early return when a
  // setter fails.
  ~RestoringMark() { flag_.store(false); }
  RestoringMark(const RestoringMark&) = delete;
  RestoringMark& operator=(const RestoringMark&) = delete;

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

// Levels the two marks first, so that the defaulted comparison decides on the other ten members.
// An entry that differs only in `decorated = false` is therefore not empty.
bool is_empty(const WindowState& s) {
  WindowState values = s;
  values.logical = kEmptyWindowState.logical;
  values.position_origin = kEmptyWindowState.position_origin;
  return values == kEmptyWindowState;
}

// At scale 2 a width of 1601 becomes 800 and an x of -101 becomes -50, since integer division
// drops the fraction towards zero.
WindowState in_logical_pixels(const WindowState& state, int scale, bool tells_position) {
  if (state.logical) return state;
  WindowState s = state;
  // A scale of 0 or less counts as 1, which rules out a division by zero. The divisor is signed
  // for the sake of the positions: an unsigned one would turn a negative x into a huge number.
  const std::int32_t by = scale > 1 ? scale : 1;
  s.width = state.width / static_cast<std::uint32_t>(by);
  s.height = state.height / static_cast<std::uint32_t>(by);
  s.x = state.x / by;
  s.y = state.y / by;
  s.prev_x = state.prev_x / by;
  s.prev_y = state.prev_y / by;
  s.logical = true;
  s.position_origin = tells_position ? PositionOrigin::x11 : PositionOrigin::none;
  // With the position cleared, an old entry that held nothing but a position counts as empty where
  // positions are not told.
  if (!tells_position) s.x = s.y = s.prev_x = s.prev_y = 0;
  return s;
}

bool any_corner_on_a_monitor(const WindowState& state, const std::vector<MonitorArea>& monitors) {
  // Widened before adding: x near the 32-bit maximum plus a width would overflow in 32 bits. With
  // no monitors the answer is false, and `apply` leaves the position alone.
  const std::int64_t left = state.x;
  const std::int64_t top = state.y;
  const std::int64_t right = left + state.width;
  const std::int64_t bottom = top + state.height;
  const std::array<std::pair<std::int64_t, std::int64_t>, 4> corners{
      {{left, top}, {right, top}, {left, bottom}, {right, bottom}}};
  for (const auto& monitor : monitors) {
    for (const auto& [px, py] : corners) {
      if (on_monitor(px, py, monitor)) return true;
    }
  }
  return false;
}

WindowStateStore::WindowStateStore(WindowStateMap states, StateFlags flags)
    : flags_(flags), states_(std::move(states)) {}

Result<void> WindowStateStore::restore(std::string_view label, WindowGeometry& window) {
  std::lock_guard restore_lock(restore_mutex_);
  // Declared after the lock and so destroyed before it: the flag is cleared while the next restore
  // still waits, and cannot wipe out that one's mark.
  RestoringMark mark(restoring_);

  // Works on a copy, so the map is not locked while the window's setters run.
  std::optional<WindowState> saved = entry(label);
  if (saved) {
    // From now on the entry is in logical pixels, as it will be saved. An earlier version's
    // entry too small to be anything at this scale counts as none.
    const WindowState logical = in_logical_pixels(*saved, window.scale(), window.tells_position());
    if (!is_empty(logical)) {
      // Stored before it is applied, so the entry is in logical pixels even when a setter fails.
      if (!saved->logical) {
        std::lock_guard lock(states_mutex_);
        states_.insert_or_assign(std::string(label), logical);
      }
      return apply(logical, window);
    }
  }

  WindowState current = current_geometry(window);
  std::lock_guard lock(states_mutex_);
  // Also replaces an entry that counted as empty. From here on the followers find the label.
  states_.insert_or_assign(std::string(label), current);
  return {};
}

Result<void> WindowStateStore::apply(const WindowState& state, WindowGeometry& window) const {
  if (has(flags_, kStateDecorations)) {
    if (auto r = window.set_decorations(state.decorated); !r) return r;
  }
  // A position is applied only where the display server places windows, and only one it
  // told on the same kind of session.
  const bool position_usable = window.tells_position() &&
                               state.position_origin != PositionOrigin::none;
  if (has(flags_, kStatePosition) && position_usable &&
      any_corner_on_a_monitor(state, window.monitors())) {
    // A maximized window sits at the monitor's origin; where it was before that is where it
    // goes back to when it is unmaximized.
    const WindowPosition target = state.maximized ? WindowPosition{state.prev_x, state.prev_y}
                                                    : WindowPosition{state.x, state.y};
    if (auto r = window.set_outer_position(target); !r) return r;
  }
  if (has(flags_, kStateSize)) {
    if (auto r = window.set_inner_size({state.width, state.height}); !r) return r;
  }
  // There is no call to unmaximize, so a saved false leaves the window as it is; fullscreen below
  // is set either way.
  if (has(flags_, kStateMaximized) && state.maximized) {
    if (auto r = window.maximize(); !r) return r;
  }
  if (has(flags_, kStateFullscreen)) {
    if (auto r = window.set_fullscreen(state.fullscreen); !r) return r;
  }
  return {};
}

// Members whose flag is off keep their defaults, and the origin stays `none` unless a position is
// really read. The previous position starts equal to the current one, as no move has been seen
// yet.
WindowState WindowStateStore::current_geometry(const WindowGeometry& window) const {
  WindowState state;
  state.logical = true;
  state.position_origin = PositionOrigin::none;
  if (has(flags_, kStateSize)) {
    const WindowSize size = window.inner_size();
    state.width = size.width;
    state.height = size.height;
  }
  if (has(flags_, kStatePosition) && window.tells_position()) {
    const WindowPosition position = window.outer_position();
    state.x = state.prev_x = position.x;
    state.y = state.prev_y = position.y;
    state.position_origin = PositionOrigin::x11;
  }
  if (has(flags_, kStateMaximized)) state.maximized = window.is_maximized();
  if (has(flags_, kStateDecorations)) state.decorated = window.is_decorated();
  if (has(flags_, kStateFullscreen)) state.fullscreen = window.is_fullscreen();
  return state;
}

// The caller holds `states_mutex_`. Conversion comes first because `logical` covers the whole
// entry: writing a fresh logical size beside an old physical position would mix units.
void WindowStateStore::refresh(WindowState& state, const WindowGeometry& window) const {
  state = in_logical_pixels(state, window.scale(), window.tells_position());
  const bool maximized = window.is_maximized();
  if (has(flags_, kStateMaximized)) state.maximized = maximized;
  if (has(flags_, kStateFullscreen)) state.fullscreen = window.is_fullscreen();
  if (has(flags_, kStateDecorations)) state.decorated = window.is_decorated();
  // The size and position of a maximized or minimized window are not the ones to return to, so the
  // last normal values stay; the flags above are already up to date.
  if (maximized || window.is_minimized()) return;
  if (has(flags_, kStateSize)) {
    const WindowSize size = window.inner_size();
    if (size.width > 0 && size.height > 0) {
      state.width = size.width;
      state.height = size.height;
    }
  }
  if (has(flags_, kStatePosition) && window.tells_position()) {
    const WindowPosition position = window.outer_position();
    // Unlike `window_moved`, this leaves `prev_x` and `prev_y` alone.
    state.x = position.x;
    state.y = position.y;
    state.position_origin = PositionOrigin::x11;
  }
}

void WindowStateStore::window_moved(std::string_view label, const WindowGeometry& window) {
  if (restoring_.load() || !has(flags_, kStatePosition) || window.is_minimized() ||
      !window.tells_position()) {
    return;
  }
  const WindowPosition position = window.outer_position();
  std::lock_guard lock(states_mutex_);
  auto it = states_.find(label);
  if (it == states_.end()) return;
  WindowState& state = it->second;
  // Converted before the comparison below, because the window reports logical pixels.
  state = in_logical_pixels(state, window.scale(), window.tells_position());
  const bool placed = state.position_origin == PositionOrigin::x11;
  // A repeated report must not shift the values again. After a move from (100, 80) to (0, 0), a
  // second (0, 0) would make the previous position (0, 0) too and lose (100, 80), which is where
  // `apply` puts a maximized window.
  if (placed && position == WindowPosition{state.x, state.y}) return;
  // Without a position of its own before, the window has no earlier place either.
  state.prev_x = placed ? state.x : position.x;
  state.prev_y = placed ? state.y : position.y;
  state.x = position.x;
  state.y = position.y;
  state.position_origin = PositionOrigin::x11;
}

void WindowStateStore::window_resized(std::string_view label, const WindowGeometry& window) {
  if (restoring_.load() || !has(flags_, kStateSize) || window.is_minimized() ||
      window.is_maximized()) {
    return;
  }
  const WindowSize size = window.inner_size();
  std::lock_guard lock(states_mutex_);
  auto it = states_.find(label);
  if (it == states_.end()) return;
  // The whole entry changes unit before the size is written, so its position stays in step with
  // it.
  it->second = in_logical_pixels(it->second, window.scale(), window.tells_position());
  it->second.width = size.width;
  it->second.height = size.height;
}

void WindowStateStore::close_requested(std::string_view label, const WindowGeometry& window) {
  if (restoring_.load()) return;
  std::lock_guard lock(states_mutex_);
  auto it = states_.find(label);
  if (it != states_.end()) refresh(it->second, window);
}

Result<void> WindowStateStore::save(const std::filesystem::path& file,
                                    std::span<const OpenWindow> open_windows) {
  WindowStateMap snapshot;
  {
    std::lock_guard lock(states_mutex_);
    for (const OpenWindow& open : open_windows) {
      // An open window without a pointer keeps its entry as last recorded, as do labels that are
      // not open; both are still written.
      if (open.window == nullptr) continue;
      auto it = states_.find(open.label);
      if (it != states_.end()) refresh(it->second, *open.window);
    }
    snapshot = states_;
  }
  // Writes the snapshot after the lock is released, so a slow disk does not hold up the event
  // followers.
  return write_window_state_file(file, snapshot);
}

std::optional<WindowState> WindowStateStore::entry(std::string_view label) const {
  std::lock_guard lock(states_mutex_);
  auto it = states_.find(label);
  if (it == states_.end()) return std::nullopt;
  // Returns a copy, as a reference into the map could change or dangle once the lock is gone.
  return it->second;
}

WindowStateMap WindowStateStore::states() const {
  std::lock_guard lock(states_mutex_);
  return states_;
}

}  // namespace brenvale::core
