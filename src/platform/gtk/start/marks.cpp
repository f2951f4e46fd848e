/*
 * Writes the start's timing lines and hangs handlers that each work once on the window and the
 * view. The first committed load decides whether a draw is marked at all: only an address under
 * brenvale: connects on_first_draw.
 */
#include "platform/gtk/start/marks.h"

#include <cstdio>
#include <string>

#include "core/start/log.h"

namespace brenvale::platform::gtk {
namespace {

gboolean on_first_map(GtkWidget* widget, GdkEvent*, gpointer) {
  mark_start("window-mapped");
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_first_map), nullptr);
  return FALSE;
}

// The first draw of the view once the start screen's document has come in: the engine holds
// the page's drawing back until it has something to show.
gboolean on_first_draw(GtkWidget* widget, cairo_t*, gpointer) {
  mark_start("start-screen-drawn");
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_first_draw), nullptr);
  return FALSE;
}

void on_first_commit(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // Disconnected before the address is looked at, so a first commit of another scheme ends the
  // watch and no later page is taken for the start screen.
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_first_commit), nullptr);
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && g_str_has_prefix(uri, "brenvale:")) {
    // Connected after the widget's own draw handler, so the mark is made once the view has drawn.
    g_signal_connect_after(view, "draw", G_CALLBACK(on_first_draw), nullptr);
  }
}

}  // namespace

void mark_start(const char* step) {
  if (g_log_writer_default_would_drop(G_LOG_LEVEL_DEBUG, std::string(log::kDomain).c_str())) return;
  char at[32];
  // The clock counts microseconds, so 1234567 is written as 1234.6.
  std::snprintf(at, sizeof at, "%.1f", static_cast<double>(g_get_real_time()) / 1000.0);
  log::expected(std::string("start mark: ") + step + " at " + at);
}

void watch_start_marks(GtkWindow* window, WebKitWebView* view) {
  if (g_log_writer_default_would_drop(G_LOG_LEVEL_DEBUG, std::string(log::kDomain).c_str())) return;
  g_signal_connect(window, "map-event", G_CALLBACK(on_first_map), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_first_commit), nullptr);
}

}  // namespace brenvale::platform::gtk
