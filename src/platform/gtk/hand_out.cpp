/*
 * Checks an address with core::hand_out_for and the record in once_, then starts its default
 * program asynchronously; the callback finishes the launch and logs a failure. A scheme with no
 * registered handler is found by a lookup beforehand and ends in a log line without a launch.
 */
#include "platform/gtk/hand_out.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "core/log.h"
#include "platform/gtk/glib_ptr.h"

namespace brenvale::platform::gtk {
namespace {


void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  const GCharPtr uri(static_cast<gchar*>(data));
  ErrorSlot error;
  if (!g_app_info_launch_default_for_uri_finish(result, error.out())) {
    log::unexpected(std::string("cannot open ") + uri.get() + ": " + error.message());
  }
}

}  // namespace

void launch_default_for(const std::string& uri) {
  GdkDisplay* display = gdk_display_get_default();
  GObjectPtr<GAppLaunchContext> context;
  if (display) context = adopt(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
  // The callback gets its own copy of the address, as `uri` may be gone before the launch ends;
  // on_launched frees it through GCharPtr.
  g_app_info_launch_default_for_uri_async(uri.c_str(), context.get(), nullptr, on_launched,
                                          g_strdup(uri.c_str()));
}

void HandOutLauncher::hand_out(const std::string& url) {
  const core::HandOut where = core::hand_out_for(url);
  if (where == core::HandOut::none) {
    log::expected("not handed out: " + url);
    return;
  }
  // Asked after the check above, so a refused address never reaches the record.
  if (!once_.first(url, core::HandOutOnce::Clock::now())) return;
  if (where == core::HandOut::scheme_handler) {
    // Nothing happens when the desktop has no program for the scheme.
    const std::string scheme = core::scheme_of(url);
    GObjectPtr<GAppInfo> handler = adopt(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
    if (!handler) {
      log::expected("no handler for " + scheme + ": addresses");
      return;
    }
  }
  launch_default_for(url);
}

}  // namespace brenvale::platform::gtk
