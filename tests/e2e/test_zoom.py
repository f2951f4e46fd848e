"""Page zoom, end to end: Ctrl+plus, Ctrl+=, Ctrl+minus, Ctrl+0 and Ctrl+scroll pressed for
real change the page's zoom in a browser's steps; the level is written to its own file beside
the window state and is back at the next start; an unusable file gives 100 % and a log line."""

import json
import subprocess

from covers import activate, key
from harness import ALLOWED_PORT, E2ECase, wait_until, window_info

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
DEBUG_LOG = {"G_MESSAGES_DEBUG": "brenvale"}


class ZoomTest(E2ECase):

    def zoom_file(self):
        return self.dirs["config"] / "com.brenvale.desktop" / ".zoom-level.json"

    def start_zoomable(self):
        panel = self.start_panel(ALLOWED_PORT)
        program = self.start_program(env=self.env(PANEL, **DEBUG_LOG))
        load = self.wait_panel_load(panel)
        wid = self.wait_viewable(program)
        panel.wait_kind("painted", page=load["page"])
        return panel, program, load, wid

    def inner_width(self, panel, load):
        return panel.command("facts", page=load["page"])["value"]["innerWidth"]

    def expected_width(self, wid, percent):
        return window_info(wid)["width"] * 100 / percent

    def wait_zoom(self, panel, load, wid, percent, what):
        """The page's viewport is the window's width at `percent` (within rounding)."""
        want = self.expected_width(wid, percent)
        seen = {}

        def zoomed():
            seen["width"] = self.inner_width(panel, load)
            return abs(seen["width"] - want) <= 2
        wait_until(zoomed, 10, f"{what}: a viewport {want:.0f} px wide, seen {seen}")

    def test_keys_and_scrolling_zoom_in_steps_and_the_level_is_back_after_a_restart(self):
        panel, program, load, wid = self.start_zoomable()
        self.wait_zoom(panel, load, wid, 100, "at start")
        self.assertFalse(self.zoom_file().exists())

        steps = [("ctrl+plus", 110), ("ctrl+equal", 125), ("ctrl+KP_Add", 150),
                 ("ctrl+minus", 125), ("ctrl+KP_Subtract", 110), ("ctrl+0", 100)]
        for keys, percent in steps:
            with self.subTest(keys):
                key(wid, keys)
                self.wait_zoom(panel, load, wid, percent, keys)

        # Ctrl with the wheel over the page: one step a notch.
        info = window_info(wid)
        activate(wid)
        subprocess.run(["xdotool", "mousemove", str(info["x"] + info["width"] // 2),
                        str(info["y"] + info["height"] // 2), "keydown", "ctrl", "click", "4",
                        "click", "4", "click", "5", "keyup", "ctrl"],
                       capture_output=True, timeout=10, check=True)
        self.wait_zoom(panel, load, wid, 110, "ctrl+scroll up twice, down once")

        key(wid, "ctrl+plus")
        self.wait_zoom(panel, load, wid, 125, "ctrl+plus again")
        key(wid, "ctrl+q")
        self.assertEqual(program.wait_exit(20), 0, program.stderr())
        self.assertEqual(json.loads(self.zoom_file().read_text()), {"percent": 125})
        # The window-state file is left as it always is.
        state = json.loads((self.zoom_file().parent / ".window-state.json").read_text())
        self.assertEqual(list(state), ["main"])

        again = self.start_program(env=self.env(PANEL, **DEBUG_LOG), name="again")
        load = self.wait_panel_load(panel, start=len(panel.reports()))
        wid = self.wait_viewable(again)
        # The first page of the new start already had the level (its facts at load time).
        self.assertLessEqual(abs(load["innerWidth"] - self.expected_width(wid, 125)), 2, load)
        self.wait_zoom(panel, load, wid, 125, "after the restart")

    def test_the_keys_name_the_key_on_a_french_keyboard(self):
        # AZERTY: the 0 key gives "à" without Shift, and "-" sits on the 6 key.
        subprocess.run(["setxkbmap", "fr"], capture_output=True, timeout=10, check=True)
        self.addCleanup(subprocess.run, ["setxkbmap", "us"], capture_output=True, timeout=10)
        panel, program, load, wid = self.start_zoomable()
        for keys, percent in (("ctrl+equal", 110), ("ctrl+minus", 100), ("ctrl+minus", 90),
                              ("ctrl+agrave", 100)):
            with self.subTest(keys):
                key(wid, keys)
                self.wait_zoom(panel, load, wid, percent, keys)

    def test_an_unusable_zoom_file_gives_100_percent_and_says_why(self):
        cases = [
            ("not JSON", b"{\"percent\": 12", "not valid JSON"),
            ("out of range", b"{\"percent\": 5000}\n", "\"percent\" is outside 30 to 300"),
        ]
        for case, content, why in cases:
            with self.subTest(case):
                self.zoom_file().parent.mkdir(parents=True, exist_ok=True)
                self.zoom_file().write_bytes(content)
                panel, program, load, wid = self.start_zoomable()
                self.wait_zoom(panel, load, wid, 100, case)
                self.assertIn(f"zoom: saved level not used: {self.zoom_file()}: {why}; "
                              "the page opens at 100 %", program.stderr())
                # Untouched until the user zooms.
                self.assertEqual(self.zoom_file().read_bytes(), content)
                program.stop()
                for server in self.servers:
                    server.stop()
                self.servers.clear()
