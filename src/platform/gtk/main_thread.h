// Running work on the main thread, which runs the GTK main loop.
#pragma once

#include <functional>

namespace brenvale::platform::gtk {

// Remembers the calling thread as the main thread. Called once, before the loop runs.
void mark_main_thread();
bool on_main_thread();

// Runs `work` on the main thread: at once when called there, otherwise from an idle source
// of the default main context (so it waits for the loop, even before the loop has started).
void run_on_main(std::function<void()> work);

}  // namespace brenvale::platform::gtk
