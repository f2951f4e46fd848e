"""The unread badge on a real dock: plank (with the bamfdaemon it matches windows through) on the
suite's X display and the test's bus, with the program's launcher docked (its desktop entry and
icon installed in the test's data folder, as an install into ~/.local puts them). plank draws
the count the program announces over the launcher's icon and takes it off at 0; the shown
window is matched to the launcher rather than added as an item of its own; a count set while
no dock runs is drawn once plank starts again."""

import os

from desktop_peers import DesktopProgram
from harness import (ALLOWED_PORT, PROGRAM, STEP_TIMEOUT, E2ECase, Pixels, _run,
                     screen_size, screenshot, wait_until, window_info)

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
DESKTOP_ID = "com.brenvale.desktop.desktop"
BAMFDAEMON = "/usr/libexec/bamf/bamfdaemon"


def dock_window():
    """Where plank's dock is, once it has come up whole along the bottom of the screen."""
    _, screen_height = screen_size()
    found = _run(["xdotool", "search", "--onlyvisible", "--class", "plank"]).stdout.split()
    for wid in found:
        info = window_info(wid)
        if info.get("height", 0) >= 32 and info["y"] + info["height"] <= screen_height:
            return info
    return None


def box_of(shot, box):
    """The pixels of a box of a screenshot."""
    return Pixels.from_png(shot, box["x"], box["y"], box["width"], box["height"]).data


def red_pixels(shot, box):
    """How many pixels of a box of a screenshot are the red of plank's count badge."""
    rgb = box_of(shot, box)
    return sum(1 for i in range(0, len(rgb) - 2, 3)
               if rgb[i] > 150 and rgb[i + 1] < 80 and rgb[i + 2] < 80)


class PlankTest(E2ECase):

    def setUp(self):
        super().setUp()
        self.install_icon()
        applications = self.dirs["data"] / "applications"
        applications.mkdir(parents=True)
        entry = applications / DESKTOP_ID
        entry.write_text("[Desktop Entry]\nType=Application\nName=Brenvale\n"
                         "Icon=com.brenvale.desktop\nStartupWMClass=com.brenvale.desktop\n"
                         f'Exec="{os.path.realpath(PROGRAM)}"\n')
        launchers = self.dirs["config"] / "plank" / "dock1" / "launchers"
        launchers.mkdir(parents=True)
        (launchers / "brenvale.dockitem").write_text(
            f"[PlankDockItemPreferences]\nLauncher=file://{entry}\n")
        self.dock_env = self.env(GSETTINGS_BACKEND="memory")
        # plank matches windows to launchers through it; it outlives plank's restarts.
        DesktopProgram(self, "bamfdaemon", [BAMFDAEMON], "org.ayatana.bamf", env=self.dock_env)

    def start_plank(self, name="plank"):
        plank = DesktopProgram(self, name, ["plank"], "net.launchpad.plank", env=self.dock_env)
        return plank, wait_until(dock_window, STEP_TIMEOUT, "plank's dock on the screen")

    def wait_badge(self, dock, shown, name):
        """Waits until the dock shows the badge (or shows none); keeps the screenshot."""
        def as_asked():
            red = red_pixels(screenshot(name), dock)
            return (red > 20) == shown
        wait_until(as_asked, STEP_TIMEOUT,
                   "plank to draw the badge" if shown else "plank to take the badge off")

    def set_unread(self, panel, count):
        result = panel.invoke("desktop_set_unread", {"count": count})
        self.assertEqual(result["outcome"], "resolved", result)

    def test_badge_and_window_on_the_docked_launcher(self):
        plank, dock = self.start_plank()
        panel = self.start_panel(ALLOWED_PORT)
        program = self.start_program("--minimized", panel_url=PANEL)
        self.wait_panel_load(panel)
        self.wait_badge(dock, False, "plank-no-badge")

        self.set_unread(panel, 7)
        self.wait_badge(dock, True, "plank-badge")
        self.set_unread(panel, 0)
        self.wait_badge(dock, False, "plank-badge-cleared")

        # Shown (a second launch hands over), the window is matched to the docked launcher: an
        # indicator under its icon and no second item beside it.
        strip = dict(dock, y=dock["y"] + dock["height"] - 8, height=8)
        bare = box_of(screenshot("plank-hidden"), strip)
        second = self.start_program(panel_url=PANEL, name="second")
        self.assertEqual(second.wait_exit(STEP_TIMEOUT), 0, second.stderr())
        self.wait_viewable(program, STEP_TIMEOUT)
        wait_until(lambda: box_of(screenshot("plank-shown"), strip) != bare,
                   STEP_TIMEOUT, "plank's indicator under the launcher")
        self.assertEqual(dock_window()["width"], dock["width"], "plank added a second item")

        # A count set while no dock runs is there once plank starts again.
        plank.stop()
        self.set_unread(panel, 3)
        plank, dock = self.start_plank(name="plank-restarted")
        self.wait_badge(dock, True, "plank-badge-after-restart")
