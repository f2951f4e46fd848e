// Which desktop shell runs the session, where the program's behaviour depends on it: GNOME
// Shell, known by its name org.gnome.Shell on the session bus. Watched in the background from
// the main thread.
#pragma once

#include <glib.h>

namespace brenvale::platform::gtk {

class DesktopShell {
 public:
  DesktopShell();
  ~DesktopShell();
  DesktopShell(const DesktopShell&) = delete;
  DesktopShell& operator=(const DesktopShell&) = delete;

  // GNOME Shell turns a window's attention request (its urgency hint, or a focus request it
  // refuses) into a notification of its own, "“<title>” is ready".
  bool notifies_attention() const { return gnome_shell_; }

 private:
  guint watch_ = 0;
  bool gnome_shell_ = false;
};

}  // namespace brenvale::platform::gtk
