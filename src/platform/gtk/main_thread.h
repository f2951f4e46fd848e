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

// How other threads, which may outlive an object of the main thread (a notification worker
// whose click comes after the loop has ended), reach it: the work they hand over runs on the
// main thread, and only while the object is still there. Copies share one target.
template <class T>
class MainThreadHandle {
 public:
  MainThreadHandle() = default;
  explicit MainThreadHandle(T& target) : slot_(std::make_shared<Slot>(Slot{&target})) {}

  // Main thread only, by the owner as its target goes: work handed over later is dropped.
  void release() const {
    if (slot_) slot_->target = nullptr;
  }
  // Any thread.
  void post(std::function<void(T&)> work) const {
    run_on_main([slot = slot_, work = std::move(work)] {
      if (slot && slot->target) work(*slot->target);
    });
  }

 private:
  struct Slot {
    T* target;  // read and cleared on the main thread only
  };
  std::shared_ptr<Slot> slot_;
};

}  // namespace brenvale::platform::gtk
