#include "platform/gtk/start/main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>
#include <utility>

namespace brenvale::platform::gtk {
namespace {

std::atomic<std::thread::id> main_thread_id{};

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_main_thread() { main_thread_id = std::this_thread::get_id(); }

bool on_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

void run_on_main(std::function<void()> work) {
  if (!work) return;
  if (on_main_thread()) {
    work();
    return;
  }
  run_on_main_later(std::move(work));
}

void run_on_main_later(std::function<void()> work) {
  if (!work) return;
  // Not g_main_context_invoke: before the loop runs nobody owns the default context, and it
  // would run the work right here, on the calling thread.
  auto* heap = new std::function<void()>(std::move(work));
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, heap, destroy_work);
}

}  // namespace brenvale::platform::gtk
