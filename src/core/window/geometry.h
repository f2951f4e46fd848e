// The few things the window-state store needs from a real window: read its geometry and
// state, and apply saved values to it. The platform layer implements it over a GtkWindow;
// tests use a fake that records the calls it gets. All values are logical pixels (the
// toolkit's), which keep their size on screen at any scale.
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"

namespace brenvale::core {

struct WindowSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const WindowSize&) const = default;
};

struct WindowPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const WindowPosition&) const = default;
};

// A monitor's area in screen coordinates. 64-bit so that edges never overflow.
struct MonitorArea {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const MonitorArea&) const = default;
};

class WindowGeometry {
 public:
  virtual ~WindowGeometry() = default;

  // Reading. A window that is hidden answers with what it had when it was last shown.
  virtual WindowSize inner_size() const = 0;
  virtual WindowPosition outer_position() const = 0;  // top-left corner of the frame
  virtual bool is_maximized() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_decorated() const = 0;
  virtual bool is_fullscreen() const = 0;
  // The monitors attached now.
  virtual std::vector<MonitorArea> monitors() const = 0;
  // Whether the display server tells the program where its window is, and lets it place it
  // (X11). A Wayland compositor does neither: the position read there means nothing.
  virtual bool tells_position() const = 0;
  // Physical pixels to a logical pixel now, for sizes stored in physical pixels.
  virtual int scale() const = 0;

  // Applying.
  virtual Result<void> set_decorations(bool decorated) = 0;
  virtual Result<void> set_outer_position(WindowPosition position) = 0;
  virtual Result<void> set_inner_size(WindowSize size) = 0;
  virtual Result<void> maximize() = 0;
  virtual Result<void> set_fullscreen(bool fullscreen) = 0;
};

}  // namespace brenvale::core
