// The application's run of the main loop, as far as it stands apart from a display and a page.
#include "platform/gtk/start/application.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

namespace brenvale::platform::gtk {
namespace {

bool default_action(int signal) {
  struct sigaction action {};
  sigaction(signal, nullptr, &action);
  return action.sa_handler == SIG_DFL;
}

// While the loop runs, the signals a session or a service manager ends the program with take
// the exit path; once the application is gone they are the system's again, so nothing is
// left to call into it.
TEST(Application, EndingSignalsAreItsOwnOnlyWhileItLives) {
  auto app = std::make_unique<Application>(core::EngineSettings{});
  bool taken = true;
  const int status = app->run([&] {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) taken = taken && !default_action(signal);
    app->quit(7);
  });
  EXPECT_EQ(status, 7);
  EXPECT_TRUE(taken) << "a signal kept its default action while the loop ran";
  app.reset();
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    EXPECT_TRUE(default_action(signal)) << "signal " << signal << " still handled";
  }
}

}  // namespace
}  // namespace brenvale::platform::gtk
