// Running work on the main thread, which runs the GTK main loop.
#pragma once

#include <functional>
#include <memory>

namespace brenvale::platform::gtk {

// Remembers the calling thread as the main thread. Called once, before the loop runs.
void mark_main_thread();
bool on_main_thread();

// Runs `work` on the main thread: at once when called there, otherwise from an idle source
// of the default main context (so it waits for the loop, even before the loop has started).
void run_on_main(std::function<void()> work);
// The same, but always from an idle source, also when called on the main thread: for work
// that must not run inside its caller (one that holds a lock the work takes again).
void run_on_main_later(std::function<void()> work);

// An object of the main thread as other threads hold it: they may outlive it (a notification
// worker whose click comes after the loop has ended), so the work they hand over with
// run_on_main asks get() first, and finds nothing once the owner has released it. Copies
// share one target.
template <class T>
class MainThreadHandle {
 public:
  MainThreadHandle() = default;
  explicit MainThreadHandle(T& target) : slot_(std::make_shared<Slot>(Slot{&target})) {}

  // Main thread only, by the owner as its target goes.
  void release() const {
    if (slot_) slot_->target = nullptr;
  }
  // Main thread only: the target, or null once released.
  T* get() const { return slot_ ? slot_->target : nullptr; }

 private:
  struct Slot {
    T* target;  // read and cleared on the main thread only
  };
  std::shared_ptr<Slot> slot_;
};

}  // namespace brenvale::platform::gtk
