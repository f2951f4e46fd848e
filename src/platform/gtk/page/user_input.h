// The user's presses in a view (keys, mouse buttons, touches), counted before the page sees
// them: what the program takes for a person asking (core::UserInput).
#pragma once

#include <gtk/gtk.h>

#include "core/page/leaving.h"

namespace brenvale::platform::gtk {

class UserInputWatch {
 public:
  UserInputWatch(GtkWidget* widget, core::UserInput& input);
  ~UserInputWatch();
  UserInputWatch(const UserInputWatch&) = delete;
  UserInputWatch& operator=(const UserInputWatch&) = delete;

 private:
  static gboolean on_press(GtkWidget* widget, GdkEvent* event, gpointer self);

  GtkWidget* widget_;
  core::UserInput& input_;
};

}  // namespace brenvale::platform::gtk
