// The window-state store as one facility of the application: load at start-up, restore and
// follow the main window, refresh it on a close request and write the file at exit. Each
// method fits one of the application's hooks; every failure is returned and may be ignored.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/result.h"
#include "core/window/state.h"
#include "platform/gtk/window/state_tracker.h"

namespace brenvale::platform::gtk {

class WindowStateFacility {
 public:
  explicit WindowStateFacility(std::string application_id);

  // Start-up: finds the file under XDG_CONFIG_HOME (or ~/.config) and reads it. A missing,
  // unreadable or invalid file leaves the store empty.
  void load();
  // The main window was built and is still hidden: restore its saved geometry, or record the
  // one it has, and follow it from now on.
  Result<void> window_created(GtkWindow* window);
  // The page in the main window took the whole screen or gave it back.
  void page_fullscreen(bool on);
  // A close request on the main window, before it hides.
  void close_requested();
  // The exit event: refresh the main window's entry and write the file.
  Result<void> exiting();

  const core::WindowStateStore& store() const { return *store_; }
  // Empty until load() has run, or when no configuration folder could be found.
  const std::filesystem::path& file() const { return file_; }

 private:
  std::string application_id_;
  std::filesystem::path file_;
  std::unique_ptr<core::WindowStateStore> store_;
  std::unique_ptr<WindowStateTracker> tracker_;
};

}  // namespace brenvale::platform::gtk
