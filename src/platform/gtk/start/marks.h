// Marks of the steps of a start, for whoever times it: each is a debug line of the program's
// log, "start mark: STEP at MS", MS being the wall clock in milliseconds. Nothing is written
// unless the log's debug level is asked for (G_MESSAGES_DEBUG=brenvale).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace brenvale::platform::gtk {

void mark_start(const char* step);

// Marks the window's first map and the first draw of the view after the start screen came in.
void watch_start_marks(GtkWindow* window, WebKitWebView* view);

}  // namespace brenvale::platform::gtk
