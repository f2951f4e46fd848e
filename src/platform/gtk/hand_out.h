// Hands an address to another program: the default browser for web addresses, the desktop's
// default handler for other schemes (mailto:, tel: ...), each once however often it is asked.
#pragma once

#include <string>

#include "core/leaving.h"

namespace brenvale::platform::gtk {

class HandOutLauncher {
 public:
  // Launches the default program for `url` when core::hand_out_for allows it and it was not
  // handed out just now. Never blocks; a missing handler or a failed launch goes to the log.
  void hand_out(const std::string& url);

 private:
  core::HandOutOnce once_;
};

// Opens a local file or folder URI with its default program; failures go to the log.
void launch_default_for(const std::string& uri);

}  // namespace brenvale::platform::gtk
