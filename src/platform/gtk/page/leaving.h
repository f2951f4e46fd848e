// Hands an address to another program: the default browser for web addresses, the desktop's
// default handler for other schemes (mailto:, tel: ...), each once however often it is asked,
// and only as often as the person at the window asked (core::HandOutBudget).
#pragma once

#include <string>

#include "core/page/leaving.h"

namespace brenvale::platform::gtk {

class HandOutLauncher {
 public:
  // `input` is the window's: the presses that hand-outs after a gesture spend.
  explicit HandOutLauncher(core::UserInput& input) : input_(input) {}

  // Launches the default program for `url` when core::hand_out_for allows it and the budget
  // does: `user_gesture` is the engine's flag on the navigation or window that asked. Never
  // blocks; a missing handler, a dropped or failed launch goes to the log.
  void hand_out(const std::string& url, bool user_gesture);
  // The user chose it themselves (the context menu's "Open Link in Browser"): no budget.
  void hand_out_chosen(const std::string& url);

 private:
  void launch(const std::string& url);

  core::UserInput& input_;
  core::HandOutBudget budget_;
};

// Opens a local file or folder URI with its default program; failures go to the log.
void launch_default_for(const std::string& uri);

}  // namespace brenvale::platform::gtk
