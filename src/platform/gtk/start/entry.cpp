/*
 * Gathers what a start needs and passes it to core::run_startup, whose result run returns. The log
 * sink goes in first, so that the mark after it and later failures reach GLib's log.
 */
#include "platform/entry.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/engine/settings.h"
#include "core/start/startup.h"
#include "platform/gtk/start/application.h"
#include "platform/gtk/start/glib_log.h"
#include "platform/gtk/start/marks.h"

namespace brenvale::platform {
namespace {

std::string current_directory() {
  std::vector<char> buffer(4096);
  while (true) {
    if (::getcwd(buffer.data(), buffer.size())) return buffer.data();
    // Only a buffer that is too short is tried again, doubled from 4096 bytes; 1 MiB is not yet
    // above the limit, so the last try has 2 MiB. Other failures give an empty path.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return "";
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

int run(int argc, char** argv) {
  gtk::install_glib_log();
  gtk::mark_start("main");
  const core::StartupInput input{
      core::process_arguments(argc, argv), current_directory(),
      core::launch_activation_token(std::getenv("XDG_ACTIVATION_TOKEN"),
                                    std::getenv("DESKTOP_STARTUP_ID"))};
  core::EngineSettings engine;
  if (auto resolved = core::resolve_engine_settings()) {
    engine = resolved.value();
  } else {
    std::cerr << "brenvale-desktop: " << resolved.error().message << "; engine defaults kept\n";
  }
  std::unique_ptr<const config::Materialised> configuration;  // outlives the application
  gtk::Application app(engine);
  return core::run_startup(input, app, [] { return config::materialise(); }, std::cerr,
                           configuration);
}

}  // namespace brenvale::platform
