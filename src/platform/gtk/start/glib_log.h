// The failure log written to GLib's log under the program's domain.
#pragma once

namespace brenvale::platform::gtk {

// From now on, failures go to GLib's log under "brenvale": unexpected ones as warnings, always;
// expected ones as debug messages, only when G_MESSAGES_DEBUG names that domain (or "all").
void install_glib_log();

}  // namespace brenvale::platform::gtk
