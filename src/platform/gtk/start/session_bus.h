// Reaching the session bus without blocking, for an object that may be gone by the time the
// bus is there.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

namespace brenvale::platform::gtk {

// What comes of asking for the bus: the connection (borrowed: take a reference to keep it),
// or null and the reason there is none.
using SessionBusReady = std::function<void(GDBusConnection* bus, const std::string& error)>;

// Asks for the session bus without blocking; `ready` runs from the calling thread's main
// context, and not at all once `cancellable` is cancelled.
void get_session_bus(GCancellable* cancellable, SessionBusReady ready);

// The same for the state of an object that may go first: `ready(owner, bus, error)`, the owner
// as a shared_ptr, runs only while the owner still exists.
template <class T, class Ready>
void get_session_bus_for(const std::shared_ptr<T>& owner, GCancellable* cancellable, Ready ready) {
  get_session_bus(cancellable, [weak = std::weak_ptr<T>(owner), ready = std::move(ready)](
                                   GDBusConnection* bus, const std::string& error) {
    if (const std::shared_ptr<T> locked = weak.lock()) ready(locked, bus, error);
  });
}

}  // namespace brenvale::platform::gtk
