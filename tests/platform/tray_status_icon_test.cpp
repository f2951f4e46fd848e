// The X11 tray icon's "Open at Login" entry: its mark follows launch at login, and a change of
// the mark made by the program never reaches the menu's handler as if the user had chosen it.
#include "platform/gtk/tray/status_icon.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/start/facilities.h"
#include "tray/tray_menu.h"

namespace brenvale::platform::gtk {
namespace {

// Launch at login whose enable and disable may fail, as a read-only autostart folder does.
class FakeLaunchAtLogin final : public core::LaunchAtLogin {
 public:
  Result<bool> is_enabled() const override { return on; }
  Result<void> enable() const override {
    if (fails) return Error{"read-only"};
    on = true;
    return {};
  }
  Result<void> disable() const override {
    if (fails) return Error{"read-only"};
    on = false;
    return {};
  }
  mutable bool on = false;
  bool fails = false;
};

// The fallback icon as the facilities see it. A handler that the program's own mark change
// reached again would go on without end; the test stops it at a depth no correct run reaches.
class StatusIconTray final : public core::Tray {
 public:
  void set_unread_count(std::optional<std::uint64_t>) override {}
  void set_autostart_checked(bool checked) override {
    if (icon) icon->set_autostart_checked(checked);
  }
  bool has_host() const override { return true; }
  TrayStatusIcon* icon = nullptr;
};

struct MarkCase {
  const char* name;
  bool on_before;
  bool mark_before;
  bool enable_fails;
  int clicks;            // on the entry, as the user would; 0: the program sets the mark
  bool set_from_code;    // the program sets the mark to the other state (the bridge did)
  int handler_runs;
  bool mark_after;
  bool on_after;
};

class FallbackTrayMark : public testing::TestWithParam<MarkCase> {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display for the X11 tray icon";
  }
};

GtkCheckMenuItem* autostart_item(GtkMenu* menu) {
  GtkCheckMenuItem* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* child = children; child; child = child->next) {
    if (GTK_IS_CHECK_MENU_ITEM(child->data)) found = GTK_CHECK_MENU_ITEM(child->data);
  }
  g_list_free(children);
  return found;
}

TEST_P(FallbackTrayMark, FollowsLaunchAtLoginAndReachesTheHandlerOnlyFromTheUser) {
  const MarkCase& c = GetParam();
  FakeLaunchAtLogin launch_at_login;
  launch_at_login.on = c.on_before;
  launch_at_login.fails = c.enable_fails;
  StatusIconTray tray;
  const core::Facilities facilities{nullptr, &launch_at_login, nullptr, nullptr, &tray};
  int runs = 0;
  constexpr int kRunaway = 8;
  TrayStatusIcon icon(config::Icon{}, "Brenvale", "Brenvale", c.mark_before,
                      [&](std::string_view id, const std::string& token) {
                        if (++runs < kRunaway) tray::handle_menu_event(id, facilities, token);
                      },
                      nullptr);
  tray.icon = &icon;
  GtkCheckMenuItem* item = autostart_item(icon.menu());
  ASSERT_NE(item, nullptr);

  for (int i = 0; i < c.clicks; ++i) gtk_menu_item_activate(GTK_MENU_ITEM(item));
  if (c.set_from_code) icon.set_autostart_checked(!c.mark_before);

  EXPECT_EQ(runs, c.handler_runs);
  EXPECT_EQ(gtk_check_menu_item_get_active(item), c.mark_after);
  EXPECT_EQ(launch_at_login.on, c.on_after);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FallbackTrayMark,
    testing::Values(
        MarkCase{"click_turns_it_on", false, false, false, 1, false, 1, true, true},
        MarkCase{"click_turns_it_off", true, true, false, 1, false, 1, false, false},
        MarkCase{"two_clicks", false, false, false, 2, false, 2, false, false},
        // The mark goes back to what the facility says, and the handler hears nothing of it.
        MarkCase{"failed_enable_runs_the_handler_once", false, false, true, 1, false, 1, false, false},
        MarkCase{"failed_disable_runs_the_handler_once", true, true, true, 1, false, 1, true, true},
        // A mark that read on while launch at login was off: the click turns it on, once.
        MarkCase{"mark_out_of_step", false, true, false, 1, false, 1, true, true},
        // The page turned launch at login on or off: the mark follows, nothing else happens.
        MarkCase{"set_on_from_code", false, false, false, 0, true, 0, true, false},
        MarkCase{"set_off_from_code", true, true, false, 0, true, 0, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenvale::platform::gtk
