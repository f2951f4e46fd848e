/*
 * Sends addresses to other programs through GIO without waiting for them. Both hand-out methods
 * first ask core::hand_out_for; hand_out() then also needs a grant from the budget, and both end
 * in launch().
 */
#include "platform/gtk/page/leaving.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "core/start/log.h"
#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {
namespace {

// Runs when the launch has ended either way; it owns the copy of the address, which is freed on
// return.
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
  // Without a display the context stays null, which GIO accepts.
  if (display) context = adopt(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
  // The copy is needed because the callback runs after the caller's string may be gone.
  g_app_info_launch_default_for_uri_async(uri.c_str(), context.get(), nullptr, on_launched,
                                          g_strdup(uri.c_str()));
}

void HandOutLauncher::hand_out(const std::string& url, bool user_gesture) {
  // Tested before the budget, so a refused address spends no press.
  if (core::hand_out_for(url) == core::HandOut::none) {
    log::expected("not handed out: " + url);
    return;
  }
  using Grant = core::HandOutBudget::Grant;
  switch (budget_.ask(url, user_gesture, input_, core::HandOutBudget::Clock::now())) {
    case Grant::launch:
      return launch(url);
    case Grant::repeat:
      // Silent, unlike the other refusals.
      return;
    case Grant::gesture_spent:
      log::expected("not handed out, the user's press already opened something: " + url);
      return;
    case Grant::too_soon:
      log::expected("not handed out, another address went out without a click just now: " + url);
      return;
  }
}

void HandOutLauncher::hand_out_chosen(const std::string& url) {
  if (core::hand_out_for(url) == core::HandOut::none) {
    log::expected("not handed out: " + url);
    return;
  }
  launch(url);
}

void HandOutLauncher::launch(const std::string& url) {
  // Only these addresses need the look-up; others go straight to the launch.
  if (core::hand_out_for(url) == core::HandOut::scheme_handler) {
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
