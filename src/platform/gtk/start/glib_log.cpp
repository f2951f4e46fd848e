#include "platform/gtk/start/glib_log.h"

#include <glib.h>

#include <string>

#include "core/start/log.h"

namespace brenvale::platform::gtk {
namespace {

const std::string kDomainName(log::kDomain);

// Expected failures (no notification server, no tray host) stay out of the way unless someone
// asks for them; unexpected ones are warnings, which GLib always writes (to standard error, or
// to the journal when the program runs under it), so a user's session shows them.
void write_to_glib(log::Severity severity, std::string_view message) {
  const bool expected = severity == log::Severity::expected;
  if (expected && g_log_writer_default_would_drop(G_LOG_LEVEL_DEBUG, kDomainName.c_str())) return;
  g_log(kDomainName.c_str(), expected ? G_LOG_LEVEL_DEBUG : G_LOG_LEVEL_WARNING, "%.*s",
        static_cast<int>(message.size()), message.data());
}

}  // namespace

void install_glib_log() { log::set_sink(write_to_glib); }

}  // namespace brenvale::platform::gtk
