#include "platform/gtk/glib_log.h"

#include <glib.h>

#include <string>

#include "core/log.h"

namespace brenvale::platform::gtk {
namespace {

const std::string kDomainName(log::kDomain);

void write_to_glib(log::Severity severity, std::string_view message) {
  // Swallowed failures stay out of the way unless someone asks for them.
  if (g_log_writer_default_would_drop(G_LOG_LEVEL_DEBUG, kDomainName.c_str())) return;
  const GLogLevelFlags level =
      severity == log::Severity::expected ? G_LOG_LEVEL_DEBUG : G_LOG_LEVEL_WARNING;
  g_log(kDomainName.c_str(), level, "%.*s", static_cast<int>(message.size()), message.data());
}

}  // namespace

void install_glib_log() { log::set_sink(write_to_glib); }

}  // namespace brenvale::platform::gtk
