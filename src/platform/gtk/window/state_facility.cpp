/*
 * Carries the main window's saved state through a run: a file is read into a store, a tracker
 * follows the window on behalf of that store, and at exit the store is written back. load() has to
 * come before window_created(), since it replaces the store and drops a tracker already at work.
 * Without a tracker, page and close events pass without effect.
 */
#include "platform/gtk/window/state_facility.h"

#include <utility>
#include <vector>

#include "core/start/startup.h"  // kMainWindowLabel
#include "core/start/log.h"
#include "core/files/state_paths.h"
#include "core/window/state_file.h"

namespace brenvale::platform::gtk {

WindowStateFacility::WindowStateFacility(std::string application_id)
    : application_id_(std::move(application_id)),
      store_(std::make_unique<core::WindowStateStore>()) {}

void WindowStateFacility::load() {
  // The tracker holds a reference to the store that is replaced below, so it has to go first.
  tracker_.reset();
  Result<std::filesystem::path> file = core::window_state_file_from_environment(application_id_);
  file_ = file ? file.value() : std::filesystem::path();
  if (!file) log::expected("window state: neither read nor saved: " + file.error().message);
  core::WindowStateMap states;
  if (!file_.empty()) states = core::load_window_states(file_);
  store_ = std::make_unique<core::WindowStateStore>(std::move(states));
}

Result<void> WindowStateFacility::window_created(GtkWindow* window) {
  tracker_ = std::make_unique<WindowStateTracker>(window, *store_,
                                                  std::string(core::kMainWindowLabel));
  return tracker_->restore();
}

void WindowStateFacility::page_fullscreen(bool on) {
  if (tracker_) tracker_->page_fullscreen(on);
}

void WindowStateFacility::close_requested() {
  if (tracker_) tracker_->close_requested();
}

Result<void> WindowStateFacility::exiting() {
  // The path is empty when load() found no folder or has not run; saving stops here with an error.
  if (file_.empty()) return Error{"no configuration folder for the window state"};
  std::vector<core::OpenWindow> open;
  if (tracker_) open.push_back({tracker_->label(), &tracker_->geometry()});
  return store_->save(file_, open);
}

}  // namespace brenvale::platform::gtk
