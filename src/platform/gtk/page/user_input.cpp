#include "platform/gtk/page/user_input.h"

namespace brenvale::platform::gtk {

UserInputWatch::UserInputWatch(GtkWidget* widget, core::UserInput& input)
    : widget_(widget), input_(input) {
  // Connected before the engine's own handlers of the widget run (they are the class's), so
  // the press is counted before the page can act on it.
  for (const char* signal : {"button-press-event", "key-press-event", "touch-event"}) {
    g_signal_connect(widget_, signal, G_CALLBACK(on_press), this);
  }
}

UserInputWatch::~UserInputWatch() { g_signal_handlers_disconnect_by_data(widget_, this); }

gboolean UserInputWatch::on_press(GtkWidget*, GdkEvent* event, gpointer self) {
  switch (gdk_event_get_event_type(event)) {
    case GDK_KEY_PRESS:
      // A modifier on its own asks for nothing.
      if (reinterpret_cast<GdkEventKey*>(event)->is_modifier) return FALSE;
      break;
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
      break;
    default:
      return FALSE;
  }
  static_cast<UserInputWatch*>(self)->input_.pressed(core::UserInput::Clock::now());
  return FALSE;
}

}  // namespace brenvale::platform::gtk
