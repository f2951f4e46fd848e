"""The shell's screens for a person who works by keyboard, with a screen reader (the
accessibility tree and its events read with AT-SPI on the test's own accessibility bus), and
with the desktop's own settings: animations off, a dark theme, large text."""

import json
import subprocess
import time

from accessibility import (AccessibilityBus, DesktopDpi, SettingsPortal, desktop_settings, find,
                           named)
from covers import (FocusDecoy, activate, dom, health_probes, key, refocus, type_into,
                    wait_dom)
from test_start_screen import looks_like_start_screen
from harness import (ALLOWED_PORT, START_TIMEOUT, E2ECase, WaitTimeout, brenvale_windows,
                     screenshot, time_limit, wait_until, window_info, window_pixels)

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
WHITE = (0xFF, 0xFF, 0xFF)
DARK_BACKGROUND = (0x0B, 0x12, 0x20)
LIGHT_BACKGROUND = (0xF4, 0xF7, 0xFB)


def named_text(tree, role, text):
    return find(tree, lambda n: n["role"] == role and n.get("text") == text)


class ShellScreensCase(E2ECase):
    """The demo panel and the program, with a reader on the accessibility bus."""

    def start(self, settings=None, text_scale=None, **panel_options):
        self.reader = AccessibilityBus(self.bus, self.dirs, self.log_dir)
        self.addCleanup(self.reader.stop)
        if settings:
            desktop_settings(self.dirs, **settings)
        if text_scale:
            dpi = DesktopDpi(text_scale, self.tmp, self.log_dir)
            self.addCleanup(dpi.stop)
        panel = self.start_panel(ALLOWED_PORT, **panel_options)
        program = self.start_program(env=self.reader.program_env(self.env(PANEL)))
        return panel, program

    def open_panel(self, **options):
        panel, program = self.start(**options)
        load = self.wait_panel_load(panel)
        wid = self.wait_viewable(program)
        panel.wait_kind("painted", page=load["page"])
        return panel, program, load, wid

    def cover(self, panel, load, wid):
        """The API stops answering; focus moved away and back until the screen is up."""
        if getattr(self, "decoy", None) is None:
            self.decoy = FocusDecoy(self.log_dir)
            self.addCleanup(self.decoy.stop)
        decoy = self.decoy
        panel.control(health="down")
        deadline = time.monotonic() + 60
        while True:
            refocus(wid, decoy)
            try:
                panel.wait_report(lambda r: (r.get("kind") == "cover" and r.get("id") == "bvo-root"
                                             and r.get("present") and r.get("page") == load["page"]),
                                  3, "the offline screen", start=load["seq"])
                break
            except WaitTimeout:
                if time.monotonic() > deadline:
                    raise
        activate(wid)
        return wait_dom(panel, load["page"], lambda f: f["offline"] and "retrying in" in f["offline"]["status"],
                        15, "the countdown")


class OfflineScreenKeyboardTest(ShellScreensCase):

    @time_limit(300)
    def test_try_again_keeps_the_focus_and_the_screen_is_modal(self):
        panel, program, load, wid = self.open_panel(reset=True)
        page = load["page"]
        type_into(panel, page, wid, "n-body", "Lunch at one?")
        heard = self.reader.watch()
        facts = self.cover(panel, load, wid)
        self.assertEqual(facts["focused"]["className"], "bvo-btn", facts)
        self.assertIn("main", facts["inert"])

        # What the reader finds: the dialog named by its title, "Try again" focused, and none
        # of the panel's controls beside it.
        tree = self.reader.tree()
        # The engine exposes an alertdialog as an "alert" with the modal state.
        dialogs = find(tree, lambda n: n["name"] == "Can't reach Brenvale" and n["role"] == "alert")
        self.assertTrue(dialogs, tree)
        self.assertIn("modal", dialogs[0]["states"])
        status = find(dialogs[0], lambda n: n["role"] == "status bar")
        self.assertEqual([n.get("text") for n in status], ["Trying to reconnect, retrying every 5 seconds"])
        button = named(tree, "push button", "Try again")
        self.assertEqual(len(button), 1, tree)
        self.assertIn("focused", button[0]["states"])
        self.assertIn("press", button[0].get("actions", []))
        self.assertEqual(named(tree, "push button", "Send notification"), [],
                         "the panel behind the screen is still exposed")

        # Enter three times in a row: three checks, the focus on the button throughout.
        for press in range(3):
            start = len(health_probes(panel))
            key(wid, "Return")
            wait_until(lambda: len(health_probes(panel)) > start, 15, f"the check of press {press + 1}")
            facts = wait_dom(panel, page, lambda f: f["offline"] and not f["offline"]["buttonBusy"],
                             15, "the check to end")
            self.assertTrue(facts["offline"]["buttonFocused"], facts)
            self.assertFalse(facts["offline"]["buttonDisabled"], facts)

        # Tab and Shift+Tab never leave the screen.
        for keys in ("Tab", "Tab", "Tab", "shift+Tab", "Tab", "shift+Tab"):
            key(wid, keys)
            facts = dom(panel, page)
            self.assertTrue(facts["offline"]["buttonFocused"], f"after {keys}: {facts['focused']}")

        # The polite status says the situation once: over two more countdowns and their checks
        # it does not change (the countdown's seconds are in the visible line only).
        start = len(heard())
        time.sleep(12)
        said = [e for e in heard()[start:] if e["role"] == "status bar"]
        self.assertEqual(said, [])
        self.assertTrue(named_text(self.reader.tree(), "status bar",
                                   "Trying to reconnect, retrying every 5 seconds"))

        # The API is back: the screen lifts, the focus is back in the field, the text there.
        panel.control(health="up")
        facts = wait_dom(panel, page, lambda f: f["offline"] is None, 30, "the screen to lift")
        self.assertEqual(facts["focused"]["id"], "n-body", facts)
        self.assertEqual(facts["focused"]["value"], "Lunch at one?", facts)
        self.assertEqual(facts["inert"], [])
        # The reader is told in a polite status, which stays in the page a few seconds.
        wait_until(lambda: named_text(self.reader.tree(), "status bar", "Brenvale is back online"),
                   10, "the status that Brenvale is back online")
        (self.log_dir / "a11y-tree.json").write_text(json.dumps(tree, indent=1))

    @time_limit(300)
    def test_a_draft_survives_a_minute_without_the_api(self):
        # A panel without the reset hook: the screen lifts over the same page with the draft,
        # and the page is reloaded (its data fetched again) once the draft has been sent.
        panel, program, load, wid = self.open_panel()
        page = load["page"]
        panel.command("playground", page=page)
        draft = "see you at noon, Ada"
        type_into(panel, page, wid, "composer", draft)
        self.cover(panel, load, wid)
        time.sleep(60)
        panel.control(health="up")
        facts = wait_dom(panel, page, lambda f: f["offline"] is None, 30, "the screen to lift")
        self.assertEqual(facts["focused"]["value"], draft, facts)
        self.assertEqual([r["page"] for r in panel.of_kind("load")], [page], "the page was reloaded")
        time.sleep(20)   # a heartbeat finds the API up: the draft still holds the reload back
        self.assertEqual([r["page"] for r in panel.of_kind("load")], [page])
        self.assertEqual(dom(panel, page)["focused"]["value"], draft)

        start = len(panel.reports())
        panel.command("playground", page=page, text="")   # sent: the composer is emptied
        again = self.wait_panel_load(panel, timeout=40, start=start)
        self.assertNotEqual(again["page"], page)
        self.assertEqual(again["navigationType"], "reload")
        panel.wait_kind("listen", page=again["page"])   # the panel's own calls made anew


class RefreshKeyboardTest(ShellScreensCase):

    @time_limit(300)
    def test_refresh_button_by_enter_space_and_the_press_action(self):
        panel, program, load, wid = self.open_panel()
        page = load["page"]
        for how in ("Return", "space", "press action"):
            with self.subTest(how):
                start = len(panel.reports())
                if how == "press action":
                    self.assertEqual(self.reader.press("push button", "Refresh all"), {"pressed": True})
                else:
                    result = panel.command("focus", page=page, field="brenvale-refresh-btn")
                    self.assertEqual(result.get("value"), True, result)
                    key(wid, how)
                again = self.wait_panel_load(panel, timeout=30, start=start)
                self.assertEqual(again["navigationType"], "reload")
                page = again["page"]
                panel.wait_kind("painted", page=page)
                self.assertEqual(len([r for r in panel.of_kind("load") if r["seq"] > start]), 1)

    @time_limit(300)
    def test_ctrl_r_over_unsent_text_asks_first(self):
        panel, program, load, wid = self.open_panel()
        page = load["page"]
        draft = "half a reply"
        type_into(panel, page, wid, "n-body", draft)
        start = len(panel.reports())
        key(wid, "ctrl+r")
        facts = wait_dom(panel, page, lambda f: f["question"], 10, "the question")
        self.assertEqual(facts["focused"]["text"], "Keep editing", facts)
        screenshot(self.shot("refresh-question"))
        tree = self.reader.tree()
        self.assertTrue(find(tree, lambda n: n["name"] == "Refresh and lose what you typed?"
                             and n["role"] == "alert" and "modal" in n["states"]), tree)
        key(wid, "Escape")
        facts = wait_dom(panel, page, lambda f: f["question"] is None, 10, "the question to go")
        self.assertEqual((facts["focused"]["id"], facts["focused"]["value"]), ("n-body", draft))
        self.assertEqual([r for r in panel.of_kind("load") if r["seq"] > start], [])

        key(wid, "F5")
        wait_dom(panel, page, lambda f: f["question"], 10, "the question again")
        key(wid, "Tab")
        key(wid, "Return")   # "Refresh anyway"
        again = self.wait_panel_load(panel, timeout=30, start=start)
        self.assertEqual(again["navigationType"], "reload")


class DesktopSettingsTest(ShellScreensCase):

    def test_animations_off_no_player_and_a_still_spinner(self):
        for animations in (False, True):
            with self.subTest(animations=animations):
                self.programs_stop()
                panel, program = self.start(settings={"gtk_enable_animations": animations},
                                            reset=True)
                panel.control(panel="stall")
                wid = self.wait_viewable(program)
                self.assertEqual(self.ring_turns(wid), animations)
                panel.control(panel="up")
                load = self.wait_panel_load(panel)
                panel.wait_kind("painted", page=load["page"])
                facts = self.cover(panel, load, wid)
                self.assertEqual(facts["reducedMotion"], not animations, facts)
                self.assertEqual(facts["offline"]["staticIcon"], not animations, facts["offline"])
                self.assertEqual(facts["offline"]["frames"] == [], not animations, facts["offline"])
                panel.control(health="up")
                wait_dom(panel, load["page"], lambda f: f["offline"] is None, 30, "the screen to lift")

    def ring_turns(self, wid):
        """Whether the loading card's ring moves: four looks within a second, while the card is
        up (the start screen's probe gives up after 8 s and the offline screen comes)."""
        for _ in range(10):
            wait_until(lambda: looks_like_start_screen(window_pixels(wid)), 15, "the loading card")
            time.sleep(0.5)   # the card drawn whole
            looks = [window_pixels(wid) for _ in range(4)]
            if all(looks_like_start_screen(p) for p in looks):
                moved = len({p.data for p in looks}) > 1
                if moved:
                    self._where_it_moved(looks)
                return moved
        self.fail("the loading card did not stay up for a second")

    def _where_it_moved(self, looks):
        first = looks[0]
        width = first.width
        xs, ys = [], []
        for other in looks[1:]:
            for i in range(0, min(len(first.data), len(other.data)), 3):
                if first.data[i:i + 3] != other.data[i:i + 3]:
                    xs.append((i // 3) % width)
                    ys.append((i // 3) // width)
        if xs:
            (self.log_dir / "ring-moved.txt").write_text(
                f"changed pixels: {len(xs)}; x {min(xs)}..{max(xs)}, y {min(ys)}..{max(ys)} of "
                f"{first.width}x{first.height}\n")

    def programs_stop(self):
        for program in self.programs:
            program.stop()
        for server in self.servers:
            server.stop()
        self.programs.clear()
        self.servers.clear()

    @time_limit(600)
    def test_large_text_in_the_smallest_window_dark_and_light(self):
        for scale, dark in ((1.5, False), (2, False), (1.5, True), (2, True)):
            with self.subTest(scale=scale, dark=dark):
                self.programs_stop()
                panel, program = self.start(settings={"gtk_application_prefer_dark_theme": dark},
                                            text_scale=scale, reset=True)
                load = self.wait_panel_load(panel)
                wid = self.wait_viewable(program)
                subprocess.run(["xdotool", "windowsize", "--sync", str(wid), "1024", "640"],
                               capture_output=True, timeout=20)
                page = load["page"]
                wait_dom(panel, page, lambda f: f["innerHeight"] < 640 / scale + 20, 15,
                         "the window at its smallest")
                facts = self.cover(panel, load, wid)
                self.assertEqual(facts["dark"], dark, facts)
                self.assertAlmostEqual(facts["innerWidth"], 1024 / scale, delta=8)
                rect, height = facts["offline"]["buttonRect"], facts["innerHeight"]
                self.assertTrue(facts["offline"]["buttonFocused"], facts)
                self.assertGreaterEqual(rect["top"], 0, facts)
                self.assertLessEqual(rect["top"] + rect["height"], height, facts)
                name = f"offline-text-{scale}-{'dark' if dark else 'light'}"
                screenshot(self.shot(name))
                panel.control(health="up")
                wait_dom(panel, page, lambda f: f["offline"] is None, 30, "the screen to lift")

    def test_dark_desktop_first_frames_in_the_start_screens_colour(self):
        panel, program = self.start(settings={"gtk_application_prefer_dark_theme": True})
        panel.control(panel="stall")
        wid = wait_until(lambda: self._first_window(program), START_TIMEOUT, "the window")
        shots = []
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            pixels = window_pixels(wid)
            if pixels.width > 100:
                shots.append(pixels)
        self.assertTrue(shots)
        # Before GTK first draws, the X server may show the window black: never white or light.
        for i, pixels in enumerate(shots):
            self.assertLess(pixels.share(WHITE), 0.05, f"frame {i} of {len(shots)} is white")
            self.assertLess(pixels.share(LIGHT_BACKGROUND), 0.05, f"frame {i} of {len(shots)} is light")
        self.assertGreater(shots[-1].share(DARK_BACKGROUND, tolerance=3), 0.5)
        screenshot(self.shot("start-screen-dark"))
        panel.control(panel="up")
        load = self.wait_panel_load(panel)
        facts = dom(panel, load["page"])
        self.assertTrue(facts["dark"], "the engine's prefers-color-scheme is not dark")

    def test_the_settings_portals_dark_preference(self):
        # No dark theme in GTK's own settings: only the portal's color-scheme asks for dark,
        # and the shell hands it to GTK, which the engine follows.
        portal = SettingsPortal(self.bus, 1, self.log_dir)
        self.addCleanup(portal.stop)
        panel, program = self.start()
        panel.control(panel="stall")
        wid = self.wait_viewable(program)
        wait_until(lambda: window_pixels(wid).share(DARK_BACKGROUND, tolerance=3) > 0.5, 20,
                   "the start screen on its dark background")
        screenshot(self.shot("start-screen-dark-portal"))
        panel.control(panel="up")
        load = self.wait_panel_load(panel)
        self.assertTrue(dom(panel, load["page"])["dark"], "the page does not see the dark preference")

    def _first_window(self, program):
        wins = brenvale_windows(program.pid)
        return next((w for w in wins if window_info(w)["map_state"] == "IsViewable"), None)
