// A window for the window-state tests: holds geometry in plain fields and records, in order,
// every change the store asks of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/window/geometry.h"

namespace brenvale::core::testing {

// Each setter passes a text for the log and a small change to record(), which is the one place
// that logs, fails or changes a field. The getters read those same fields, so a test can also
// assign a field directly to set up a state without leaving anything in calls.
class FakeWindow : public WindowGeometry {
 public:
  WindowSize size{1366, 860};
  // Together with the default size this centres the window on the default monitor: (1920 - 1366) /
  // 2 = 277 and (1080 - 860) / 2 = 110.
  WindowPosition position{277, 110};
  bool maximized = false;
  bool minimized = false;
  bool decorated = true;
  bool fullscreen = false;
  std::vector<MonitorArea> attached = one_monitor();
  bool x11 = true;  // false: a Wayland session, which tells no position
  int scale_factor = 1;

  std::vector<std::string> calls;
  std::string failing_call;              // the call named here answers with an error
  std::function<void()> after_each_set;  // runs after every change, e.g. to report an event

  WindowSize inner_size() const override { return size; }
  WindowPosition outer_position() const override { return position; }
  bool is_maximized() const override { return maximized; }
  bool is_minimized() const override { return minimized; }
  bool is_decorated() const override { return decorated; }
  bool is_fullscreen() const override { return fullscreen; }
  std::vector<MonitorArea> monitors() const override { return attached; }
  bool tells_position() const override { return x11; }
  int scale() const override { return scale_factor; }

  Result<void> set_decorations(bool value) override {
    return record("decorations " + text(value), [&] { decorated = value; });
  }
  Result<void> set_outer_position(WindowPosition value) override {
    return record("position " + std::to_string(value.x) + "," + std::to_string(value.y),
                  [&] { position = value; });
  }
  Result<void> set_inner_size(WindowSize value) override {
    return record("size " + std::to_string(value.width) + "x" + std::to_string(value.height),
                  [&] { size = value; });
  }
  // Size and position keep their values here; a test that needs the maximized geometry has to set
  // it itself.
  Result<void> maximize() override {
    return record("maximize", [&] { maximized = true; });
  }
  Result<void> set_fullscreen(bool value) override {
    return record("fullscreen " + text(value), [&] { fullscreen = value; });
  }

 private:
  static std::vector<MonitorArea> one_monitor() {
    std::vector<MonitorArea> monitors(1);
    monitors[0].width = 1920;
    monitors[0].height = 1080;
    return monitors;
  }
  static std::string text(bool value) { return value ? "true" : "false"; }

  template <class Change>
  Result<void> record(std::string call, Change change) {
    // A prefix match: "position" fails any move, while "fullscreen true" fails entering fullscreen
    // but not leaving it. Every text starts with the empty string, so the second condition keeps
    // an unset name from failing all calls.
    const bool fail = call.rfind(failing_call, 0) == 0 && !failing_call.empty();
    // The text is moved away here, so the match above has to come first. A refused call is logged
    // too.
    calls.push_back(std::move(call));
    if (fail) return Error{"refused"};
    change();
    // The field already has its new value, so the hook sees the changed window; a refused call
    // does not get this far.
    if (after_each_set) after_each_set();
    return {};
  }
};

}  // namespace brenvale::core::testing
