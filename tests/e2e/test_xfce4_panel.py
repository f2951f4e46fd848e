"""The tray icon in a real X11 panel: xfce4-panel 4.18 with its system tray (which is also the
StatusNotifierWatcher) along the top of the suite's screen, on the test's bus with an xfconfd
of its own. The icon is drawn in the tray; a real click opens the menu the panel builds from the
program's dbusmenu, and its entries, clicked with the pointer, show the window and quit; Ctrl+W
hides the window while the panel is there; restarted, the panel shows the icon again."""

from desktop_peers import DesktopProgram, press, wait_watcher_item, watcher_items
from harness import (ALLOWED_PORT, STEP_TIMEOUT, E2ECase, Pixels, _run, screenshot,
                     viewable_windows, wait_until, window_info)

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
XFCONFD = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"
PANEL_SIZE = 30
# One panel along the top of the screen holding only the system tray, so the tray's first icon
# sits at its left end.
CHANNEL = f"""<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="{PANEL_SIZE}"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""
ICON = (PANEL_SIZE // 2 - 3, PANEL_SIZE // 2)


def visible_windows():
    return set(_run(["xdotool", "search", "--onlyvisible", "--name", ""]).stdout.split())


class Xfce4PanelTest(E2ECase):

    def setUp(self):
        super().setUp()
        config = self.tmp / "xfce-config"
        channel = config / "xfce4" / "xfconf" / "xfce-perchannel-xml" / "xfce4-panel.xml"
        channel.parent.mkdir(parents=True)
        channel.write_text(CHANNEL)
        self.xfce_env = self.env(XDG_CONFIG_HOME=str(config))
        DesktopProgram(self, "xfconfd", [XFCONFD], "org.xfce.Xfconf", env=self.xfce_env)

    def start_xfce4_panel(self, name="xfce4-panel"):
        return DesktopProgram(self, name, ["xfce4-panel"], "org.kde.StatusNotifierWatcher",
                              env=self.xfce_env)

    def assert_icon_in_tray(self, name):
        """The panel's left end, where the tray's first icon sits, shows more than the panel."""
        def drawn():
            return Pixels.from_png(screenshot(name), 0, 0, PANEL_SIZE, PANEL_SIZE).colours() > 8
        wait_until(drawn, STEP_TIMEOUT, "the icon drawn in the panel's tray")

    def open_menu(self, name):
        """Clicks the tray icon and returns the geometry of the menu the panel opens."""
        before = visible_windows()
        _run(["xdotool", "mousemove", str(ICON[0]), str(ICON[1]), "click", "1"])

        def menu():
            for wid in visible_windows() - before:
                info = window_info(wid)
                if info.get("y", 0) >= PANEL_SIZE and info.get("height", 0) > 60:
                    return info
            return None
        info = wait_until(menu, STEP_TIMEOUT, "the tray icon's menu")
        screenshot(name)
        return info

    def click_entry(self, menu, row):
        """Clicks the menu's first entry (row 0) or its last (row -1), with the pointer."""
        y = menu["y"] + 16 if row == 0 else menu["y"] + menu["height"] - 16
        _run(["xdotool", "mousemove", str(menu["x"] + menu["width"] // 2), str(y), "click", "1"])

    def test_tray_menu_hide_and_restart(self):
        xfce4_panel = self.start_xfce4_panel()
        panel = self.start_panel(ALLOWED_PORT)
        program = self.start_program("--minimized", panel_url=PANEL)
        self.wait_panel_load(panel)
        service, _ = wait_watcher_item(self.bus, STEP_TIMEOUT)
        self.assert_icon_in_tray("xfce4-panel-tray")

        # The panel's own menu, built from the program's: its first entry shows the window.
        self.click_entry(self.open_menu("xfce4-panel-menu"), 0)
        window = self.wait_viewable(program, STEP_TIMEOUT)

        # With the panel there, Ctrl+W hides the window and the program runs on.
        press(window, "ctrl+w")
        wait_until(lambda: not viewable_windows(program.pid), STEP_TIMEOUT, "the window to hide")
        self.assertTrue(program.running())

        # Restarted, the panel holds the icon again and draws it.
        xfce4_panel.stop()
        self.start_xfce4_panel(name="xfce4-panel-restarted")
        self.assertEqual(wait_watcher_item(self.bus, STEP_TIMEOUT)[0], service)
        self.assert_icon_in_tray("xfce4-panel-tray-restarted")

        # The menu's last entry quits, with status 0, and the icon leaves the tray.
        self.click_entry(self.open_menu("xfce4-panel-menu-restarted"), -1)
        self.assertEqual(program.wait_exit(STEP_TIMEOUT), 0, program.stderr())
        wait_until(lambda: not watcher_items(self.bus), STEP_TIMEOUT,
                   "the icon to leave the panel's tray")
