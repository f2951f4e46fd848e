/*
 * Checks that the two kinds of log message reach GLib with the right level and domain, and that
 * the debug one is written just when G_MESSAGES_DEBUG asks for it. One writer function, installed
 * for the suite, appends to a global list; each case clears the list, logs both kinds and compares
 * the whole list, order included.
 */
#include "platform/gtk/start/glib_log.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/start/log.h"

namespace brenvale::platform::gtk {
namespace {

struct Written {
  GLogLevelFlags level;
  std::string domain;
  std::string message;
  bool operator==(const Written&) const = default;
};

std::vector<Written> written;

GLogWriterOutput capture(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  // The mask drops flag bits that GLib may set beside the level, so the comparison sees the level
  // alone.
  Written entry{GLogLevelFlags(level & G_LOG_LEVEL_MASK), "", ""};
  for (gsize i = 0; i < count; ++i) {
    const std::string key = fields[i].key;
    const auto* value = static_cast<const char*>(fields[i].value);
    // A negative length marks a NUL-terminated string; otherwise the bytes need not end in NUL.
    const std::string text = fields[i].length < 0 ? value : std::string(value, fields[i].length);
    if (key == "GLIB_DOMAIN") entry.domain = text;
    if (key == "MESSAGE") entry.message = text;
  }
  // Messages of GLib and other libraries can pass through here too and must not upset the
  // comparison.
  if (entry.domain == log::kDomain) written.push_back(entry);
  return G_LOG_WRITER_HANDLED;
}

struct AskCase {
  const char* name;
  const char* messages_debug;  // G_MESSAGES_DEBUG; nullptr: unset
  bool debug_written;          // the expected failure; the unexpected one is always written
};

class GlibLog : public testing::TestWithParam<AskCase> {
 protected:
  static void SetUpTestSuite() {
    // GLib accepts a writer function once per process, so this cannot be done for each case.
    g_log_set_writer_func(capture, nullptr, nullptr);
    install_glib_log();
  }
  static void TearDownTestSuite() { log::set_sink(nullptr); }
};

TEST_P(GlibLog, WritesWarningsAlwaysAndDebugMessagesWhenAsked) {
  const char* saved = g_getenv("G_MESSAGES_DEBUG");
  // Copied, as changing the environment may invalidate the pointer from g_getenv.
  const std::string saved_value = saved ? saved : "";
  if (GetParam().messages_debug) {
    g_setenv("G_MESSAGES_DEBUG", GetParam().messages_debug, TRUE);
  } else {
    g_unsetenv("G_MESSAGES_DEBUG");
  }
  written.clear();
  log::expected("notification: no session bus: gone");
  log::unexpected("window state: not saved at exit: read-only");
  if (saved) g_setenv("G_MESSAGES_DEBUG", saved_value.c_str(), TRUE); else g_unsetenv("G_MESSAGES_DEBUG");

  const Written debug{G_LOG_LEVEL_DEBUG, "brenvale", "notification: no session bus: gone"};
  const Written warning{G_LOG_LEVEL_WARNING, "brenvale", "window state: not saved at exit: read-only"};
  const std::vector<Written> expected =
      GetParam().debug_written ? std::vector<Written>{debug, warning} : std::vector<Written>{warning};
  EXPECT_EQ(written, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Asks, GlibLog,
    testing::Values(AskCase{"unset", nullptr, false}, AskCase{"other_domain", "gtk", false},
                    AskCase{"our_domain", "brenvale", true},
                    AskCase{"among_others", "gtk brenvale", true}, AskCase{"all", "all", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenvale::platform::gtk
