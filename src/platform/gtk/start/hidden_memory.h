// Memory given back while the window stays hidden in the tray: a minute after the window was
// hidden (or, started --minimized, never shown) the engine drops its memory cache in every
// process and the program hands its heap's free pages back to the system. The page itself,
// its state and its timers are left as they are; the cache fills again as the page asks.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace brenvale::platform::gtk {

inline constexpr guint kHiddenReleaseSeconds = 60;

class HiddenMemory {
 public:
  // Both outlive this object.
  HiddenMemory(GtkWindow* window, WebKitWebContext* context);
  ~HiddenMemory();
  HiddenMemory(const HiddenMemory&) = delete;
  HiddenMemory& operator=(const HiddenMemory&) = delete;

 private:
  static void on_visible(GObject* window, GParamSpec*, gpointer self);
  static gboolean on_hidden_long_enough(gpointer self);
  void follow();
  void release();

  GtkWindow* window_;
  WebKitWebContext* context_;
  guint timer_ = 0;
};

}  // namespace brenvale::platform::gtk
