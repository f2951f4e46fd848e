// The window-state store: remembers each window's size, position, maximized, decorations
// and fullscreen state between runs. It restores a window when it is built, follows its
// moves and resizes while the program runs, and writes everything to a file at exit.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/window/geometry.h"

namespace brenvale::core {

// Where a remembered position comes from.
enum class PositionOrigin : std::uint8_t {
  unmarked,  // a file from before sessions were told apart: used as it was written
  none,      // no position known (recorded where the display server does not tell it)
  x11,       // told by an X11 server; used on X11 only
};

// One window's remembered geometry, as the state file holds it. Sizes and positions are
// logical pixels when `logical` is set (everything this program records), physical pixels in
// the files of earlier versions, which are read as they were written.
struct WindowState {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;  // x before the last move
  std::int32_t prev_y = 0;  // y before the last move
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  bool logical = false;
  PositionOrigin position_origin = PositionOrigin::unmarked;

  bool operator==(const WindowState&) const = default;
};

// The empty state: what a window has before anything is known. An entry whose ten values
// equal it, whatever its marks of unit and origin, counts as no entry.
inline constexpr WindowState kEmptyWindowState{};
bool is_empty(const WindowState& state);

// An entry of an earlier file, in physical pixels, in logical pixels at `scale`; its position
// is taken to come from the kind of session that reads it (`tells_position`), the only guess
// there is. A logical entry comes back as it is.
WindowState in_logical_pixels(const WindowState& state, int scale, bool tells_position);

// Window label → state. Ordered, so the file comes out the same every time.
using WindowStateMap = std::map<std::string, WindowState, std::less<>>;

// Which parts of the state the store keeps, as bits.
enum StateFlag : std::uint32_t {
  kStateSize = 1,
  kStatePosition = 2,
  kStateMaximized = 4,
  kStateVisible = 8,
  kStateDecorations = 16,
  kStateFullscreen = 32,
};
using StateFlags = std::uint32_t;
inline constexpr StateFlags kAllStateFlags = 63;
// This program keeps everything but visibility: a restore never shows a window.
inline constexpr StateFlags kShellStateFlags = kAllStateFlags & ~kStateVisible;  // 55

// True when any corner of the rectangle (x, y, width, height) lies on one of the monitors.
// A monitor covers [x, x + width) × [y, y + height).
bool any_corner_on_a_monitor(const WindowState& state, const std::vector<MonitorArea>& monitors);

// A window that is open at exit, with the label it is stored under.
struct OpenWindow {
  std::string label;
  const WindowGeometry* window = nullptr;
};

// Visibility is never applied nor recorded: the store has no way to show a window, and the
// `visible` member keeps whatever the entry held (true for everything this program records).
class WindowStateStore {
 public:
  explicit WindowStateStore(WindowStateMap states = {}, StateFlags flags = kShellStateFlags);
  WindowStateStore(const WindowStateStore&) = delete;
  WindowStateStore& operator=(const WindowStateStore&) = delete;

  // While the window is being built. With a saved entry that is not the empty state, applies
  // decorations, position (only when a corner of the saved rectangle is on a monitor;
  // prev_x/prev_y when maximized), size, maximized and fullscreen, in that order, stopping at
  // the first failure, which it returns. Without one, records the window's current geometry.
  Result<void> restore(std::string_view label, WindowGeometry& window);

  // Event followers. All of them do nothing while a restore is in progress or when the
  // label has no entry.
  // The window moved: unless it is minimized, prev_x/prev_y take x/y and x/y the new outer
  // position. A report of the position it already has is not a move.
  void window_moved(std::string_view label, const WindowGeometry& window);
  // The window was resized: unless it is minimized or maximized, width/height take the new
  // inner size.
  void window_resized(std::string_view label, const WindowGeometry& window);
  // A close was requested: the entry is refreshed from the window.
  void close_requested(std::string_view label, const WindowGeometry& window);

  // At exit: refreshes the entry of every open window that has one, then writes the whole map
  // to `file`, creating its folder when missing and replacing the file in one step. The
  // caller may ignore the result.
  Result<void> save(const std::filesystem::path& file, std::span<const OpenWindow> open_windows);

  std::optional<WindowState> entry(std::string_view label) const;
  WindowStateMap states() const;
  bool restoring() const { return restoring_.load(); }
  StateFlags flags() const { return flags_; }

 private:
  // The update rule: refresh `state` from what the window shows now.
  void refresh(WindowState& state, const WindowGeometry& window) const;
  WindowState current_geometry(const WindowGeometry& window) const;
  Result<void> apply(const WindowState& state, WindowGeometry& window) const;

  const StateFlags flags_;
  mutable std::mutex states_mutex_;
  WindowStateMap states_;
  std::mutex restore_mutex_;  // one restore at a time
  std::atomic<bool> restoring_{false};
};

}  // namespace brenvale::core
