#include "platform/gtk/start/free_memory.h"

#include <glib.h>
#include <malloc.h>

#include <atomic>

namespace brenvale::platform::gtk {
namespace {

// Long enough for ended threads to have handed their caches back and for the engine to have
// dropped a finished request.
constexpr guint kDelayMs = 1000;

std::atomic<bool> trim_pending{false};

gboolean trim(gpointer) {
  trim_pending.store(false);
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

}  // namespace

void release_free_memory_soon() {
  if (trim_pending.exchange(true)) return;
  g_timeout_add_full(G_PRIORITY_LOW, kDelayMs, trim, nullptr, nullptr);
}

}  // namespace brenvale::platform::gtk
