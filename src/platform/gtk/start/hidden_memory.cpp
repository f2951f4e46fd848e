/*
 * Ties one timeout to the window's visibility: hiding starts it, and showing the window before it
 * fires removes it. When it fires, release asks the engine to clear its memory cache, and the
 * answer, good or bad, leads to a heap trim.
 */
#include "platform/gtk/start/hidden_memory.h"

#include "core/start/log.h"
#include "platform/gtk/start/free_memory.h"
#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {
namespace {

void on_cleared(GObject* manager, GAsyncResult* result, gpointer) {
  ErrorSlot error;
  if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result,
                                                error.out())) {
    log::unexpected("hidden window: the engine's memory cache not cleared: " + error.message());
  }
  // What the engine's answers left behind in this process goes back too.
  release_free_memory_soon();
}

}  // namespace

HiddenMemory::HiddenMemory(GtkWindow* window, WebKitWebContext* context)
    : window_(window), context_(context) {
  g_signal_connect(window_, "notify::visible", G_CALLBACK(on_visible), this);
  // A window that is hidden already sends no notification, so its state is read once here.
  follow();
}

HiddenMemory::~HiddenMemory() {
  if (timer_) g_source_remove(timer_);
  g_signal_handlers_disconnect_by_data(window_, this);
}

void HiddenMemory::on_visible(GObject*, GParamSpec*, gpointer self) {
  static_cast<HiddenMemory*>(self)->follow();
}

// One timer while the window is hidden, none while it shows.
void HiddenMemory::follow() {
  const bool shown = gtk_widget_get_visible(GTK_WIDGET(window_));
  if (shown && timer_) {
    g_source_remove(timer_);
    timer_ = 0;
  } else if (!shown && !timer_) {
    timer_ = g_timeout_add_seconds(kHiddenReleaseSeconds, on_hidden_long_enough, this);
  }
}

gboolean HiddenMemory::on_hidden_long_enough(gpointer self) {
  auto* memory = static_cast<HiddenMemory*>(self);
  // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first; otherwise follow
  // would later remove a source that no longer exists.
  memory->timer_ = 0;
  memory->release();
  return G_SOURCE_REMOVE;
}

void HiddenMemory::release() {
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context_);
  // The callback gets no pointer to this object, so the answer may come after its end. The time
  // span 0 means entries of every age.
  webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0, nullptr,
                                    on_cleared, nullptr);
}

}  // namespace brenvale::platform::gtk
