// When the connection is worth checking at once: the machine has woken from sleep (logind's
// PrepareForSleep(false) on the system bus) or the desktop's network monitor reports the
// network available again after it was not. Without a system bus or a login manager only the
// network monitor speaks; without either nothing does, and the connection watch keeps its beat.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace brenvale::platform::gtk {

class WakeWatch {
 public:
  // `woke` runs on the main thread, with what happened in a few words. The bus and the
  // monitor are reached in the background: nothing here blocks the main thread.
  explicit WakeWatch(std::function<void(const std::string& what)> woke);
  ~WakeWatch();
  WakeWatch(const WakeWatch&) = delete;
  WakeWatch& operator=(const WakeWatch&) = delete;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace brenvale::platform::gtk
