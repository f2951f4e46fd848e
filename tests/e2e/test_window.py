"""The main window: how it first appears, --minimized, and a second launch."""

import re

from harness import (ALLOWED_PORT, START_TIMEOUT, E2ECase, screen_size, screenshot,
                     viewable_windows, wait_until, window_info, window_property)

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
PROBE = "/runtime-config.js?ping="

# Arguments that keep the window hidden, and arguments that only resemble --minimized.
HIDING_ARGUMENTS = [
    ["--minimized"],
    ["--minimized", "--verbose"],
    ["extra", "--minimized"],
]
SHOWING_ARGUMENTS = [
    [],
    ["--minimized=1"],
    ["-minimized"],
    ["--MINIMIZED"],
    ["--minimize"],
    ["minimized"],
]


class WindowTest(E2ECase):

    def test_window_as_configured(self):
        program = self.start_program(panel_url=PANEL)
        wid = self.wait_viewable(program)
        info = window_info(wid)
        self.assertEqual((info["width"], info["height"]), (1366, 860), info)
        width, height = screen_size()
        # Centred: the frame's title bar may push the content down a little.
        self.assertLessEqual(abs(info["x"] - (width - 1366) // 2), 12, info)
        self.assertLessEqual(abs(info["y"] - (height - 860) // 2), 40, info)
        hints = window_property(wid, "WM_NORMAL_HINTS")
        self.assertRegex(hints, r"minimum size: 1024 by 640", hints)
        icon = window_property(wid, "_NET_WM_ICON")
        self.assertRegex(icon, r"Icon \(32 x 32\)|=\s*32,\s*32,", "no 32 x 32 window icon")
        # The same sizes as the tray's, so a task bar at any scale picks a sharp one.
        sizes = {int(n) for n in re.findall(r"Icon \((\d+) x \1\)", icon)}
        self.assertEqual(sizes, {16, 22, 24, 32, 48, 64}, icon[:200])

    def test_window_fits_a_960_by_540_logical_screen(self):
        # The suite's 1920 x 1080 screen at scale 2 is 960 x 540 logical pixels: the
        # configured size (1366 x 860) and the minimum (1024 x 640) are both too large.
        panel = self.start_panel(ALLOWED_PORT)
        program = self.start_program(env=self.env(PANEL, GDK_SCALE="2"))
        wid = self.wait_viewable(program)
        self.wait_panel_load(panel)
        wait_until(lambda: window_info(wid)["width"] == 1920, START_TIMEOUT,
                   "the window to take the screen's width")
        info = window_info(wid)
        # 960 x 500 logical (room left for a title bar), twice that in the X server's pixels.
        self.assertEqual((info["width"], info["height"]), (1920, 1000), info)
        self.assertGreaterEqual(info["x"], 0, info)
        self.assertLessEqual(info["y"] + info["height"], 1080, "the bottom edge is off screen")
        hints = window_property(wid, "WM_NORMAL_HINTS")
        self.assertRegex(hints, r"minimum size: 1920 by 1000", hints)
        screenshot("window-960x540-logical")

    def test_minimized_keeps_the_window_unmapped_while_the_panel_loads(self):
        panel = self.start_panel(ALLOWED_PORT)
        for args in HIDING_ARGUMENTS:
            with self.subTest(args=args):
                start = len(panel.reports())
                requests = len(panel.requests())
                program = self.start_program(*args, panel_url=PANEL,
                                             env=self.env(PANEL, self.make_dirs(f"user{start}")))
                load = self.wait_panel_load(panel, start=start)
                # The start screen ran in the hidden window: it probed the panel first.
                self.assertTrue(panel.requests()[requests]["path"].startswith(PROBE))
                self.assertEqual(load["visibility"], "hidden")
                # A few seconds of the panel running in it, and the window stays unmapped.
                tick = panel.wait_kind("tick", start=start, page=load["page"], n=3)
                self.assertEqual(tick["visibility"], "hidden")
                self.assertEqual(viewable_windows(program.pid), [])
                self.assertTrue(program.running())
                program.stop()

    def test_other_arguments_show_the_window(self):
        for i, args in enumerate(SHOWING_ARGUMENTS):
            with self.subTest(args=args):
                program = self.start_program(*args, panel_url=PANEL,
                                             env=self.env(PANEL, self.make_dirs(f"user{i}")))
                self.wait_viewable(program)
                program.stop()

    def test_second_launch_shows_the_first_window_and_exits(self):
        panel = self.start_panel(ALLOWED_PORT)
        for i, second_args in enumerate([[], ["--minimized"]]):
            with self.subTest(second=second_args):
                start = len(panel.reports())
                env = self.env(PANEL, self.make_dirs(f"user{i}"))
                first = self.start_program("--minimized", env=env, name=f"first{i}")
                load = self.wait_panel_load(panel, start=start)
                self.assertEqual(viewable_windows(first.pid), [])

                second = self.start_program(*second_args, env=env, name=f"second{i}")
                self.assertEqual(second.wait_exit(START_TIMEOUT), 0, second.stderr())
                self.wait_viewable(first)
                # One window in all, the first's; and no second copy of the panel.
                self.assertEqual(len(viewable_windows()), 1)
                self.assertTrue(first.running())
                loads = [r["page"] for r in panel.of_kind("load") if r["seq"] >= start]
                self.assertEqual(loads, [load["page"]])
                first.stop()
