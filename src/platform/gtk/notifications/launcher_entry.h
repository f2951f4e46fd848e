// The unread badge on the dock icon, through com.canonical.Unity.LauncherEntry: an Update
// signal for the application's desktop entry, sent again whenever a dock takes the name
// com.canonical.Unity (a dock that restarts, or starts after the count was set), and Query
// for docks that ask.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/start/facilities.h"

namespace brenvale::platform::gtk {

class LauncherEntry final : public core::UnreadBadge {
 public:
  // The badge of the desktop entry named by the identifier
  // ("application://com.brenvale.desktop.desktop"). Connects to the session bus in the
  // background; counts set before that are sent once the bus is there (the last one only).
  explicit LauncherEntry(std::string_view identifier);
  ~LauncherEntry() override;
  LauncherEntry(const LauncherEntry&) = delete;
  LauncherEntry& operator=(const LauncherEntry&) = delete;

  // Shows `count` on the dock icon; 0 removes the badge (count-visible false).
  // Never blocks; a missing bus or dock is ignored.
  void set_count(std::uint64_t count) override;
  // The progress bar on the dock icon, from 0 to 1; nullopt hides it.
  void set_progress(std::optional<double> progress);
  // At quit: takes the badge and the progress bar off the dock icon, and sends that now. A dock
  // keeps what it was last told for the application, which the next instance would inherit.
  void clear();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace brenvale::platform::gtk
