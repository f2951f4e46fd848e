"""The window's life under a window manager: closing hides it (with a tray host) or minimises
it (without one), the close notice comes once, the window comes back, Ctrl+Q ends the
program, and the window's size, place and maximized state carry over to the next start."""

import json
import os
import re
import signal
import subprocess
import time

from covers import activate, dom, health_probes, wait_dom
from desktop_peers import (NotificationPeer, TrayItem, TrayWatcher, is_maximized, maximize,
                           press)
from harness import (ALLOWED_PORT, START_TIMEOUT, STEP_TIMEOUT, E2ECase, _run, screen_size,
                     time_limit,
                     viewable_windows, wait_until, window_info, window_property)

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
OPEN_ROUTE = "desktop://open-route"

NOTICE_TITLE = "Brenvale is still running"
NOTICE_BODY = ("You'll keep getting mail, chat and call alerts. "
               "Quit from the tray icon or Ctrl+Q.")

CONFIGURED = (1366, 860)
STATE_MEMBERS = ["width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible",
                 "decorated", "fullscreen"]
# Then this version's marks: logical pixels, and a position an X11 server told.
STATE_MARKS_ON_X11 = ["logical", "position_on"]
EMPTY_STATE = {"width": 0, "height": 0, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,
               "maximized": False, "visible": True, "decorated": True, "fullscreen": False}

# A usable file of another size and place, to cut, pad and spoil below.
GOOD_STATE = dict(EMPTY_STATE, width=1100, height=700, x=150, y=120, prev_x=150, prev_y=120)
GOOD_STATE_TEXT = json.dumps({"main": GOOD_STATE}, indent=2).encode()

# Window-state files that hold no usable entry: the window opens as configured.
UNUSABLE_STATE_FILES = [
    ("empty file", b""),
    ("not JSON", b"{\"main\": {\"width\": 1000,"),
    ("not an object", b"[1, 2, 3]\n"),
    ("entry of the wrong type", b'{"main": "wide"}\n'),
    ("width of the wrong type", json.dumps({"main": dict(EMPTY_STATE, width="1000", height=700,
                                                         x=10, y=10)}).encode()),
    ("the empty state", json.dumps({"main": EMPTY_STATE}, indent=2).encode()),
    ("not UTF-8", b"\xff\xfe\x00{"),
    ("a good file cut short", GOOD_STATE_TEXT[:len(GOOD_STATE_TEXT) // 2]),
    # Valid JSON, but far past the 1 MiB that the program reads (made when the case runs).
    ("a good file padded to 50 MB", lambda: GOOD_STATE_TEXT + b" " * (50 * 1024 * 1024)),
    ("maximized of the wrong type", json.dumps({"main": dict(GOOD_STATE, maximized="true")})
     .encode()),
    ("width out of range", json.dumps({"main": dict(GOOD_STATE, width=2 ** 32)}).encode()),
    ("x out of range", json.dumps({"main": dict(GOOD_STATE, x=-2 ** 31 - 1)}).encode()),
    ("a member missing", json.dumps({"main": {k: v for k, v in GOOD_STATE.items()
                                              if k != "fullscreen"}}).encode()),
]

# How a close request reaches the window: the window manager's close (what its close button
# does; openbox binds it to Alt+F4 as well) and the program's own Ctrl+W.
CLOSE_BY_WINDOW_MANAGER = "alt+F4"
CLOSE_BY_SHORTCUT = "ctrl+w"

# Quitting while the window is out of sight: (case, how it left the screen, how the program
# was ended: the tray's "Quit Brenvale" or SIGTERM, as a session ending sends it).
QUITS_OUT_OF_SIGHT = [
    ("minimised, quit from the tray", "minimise", "tray"),
    ("minimised, SIGTERM", "minimise", "sigterm"),
    ("hidden by a close, quit from the tray", "close", "tray"),
    ("hidden by a close, SIGTERM", "close", "sigterm"),
]


class LifecycleTest(E2ECase):

    # ---- helpers --------------------------------------------------------------------------

    def state_file(self, dirs=None):
        return (dirs or self.dirs)["config"] / "com.brenvale.desktop" / ".window-state.json"

    def saved_state(self, dirs=None):
        text = self.state_file(dirs).read_text()
        state = json.loads(text)
        self.assertEqual(list(state), ["main"])
        self.assertEqual(list(state["main"]), STATE_MEMBERS + STATE_MARKS_ON_X11, "member order")
        self.assertIn('\n  "main": {\n    "width": ', text, "pretty-printed")
        return state["main"]

    def start_watcher(self, host=True, name="watcher"):
        watcher = TrayWatcher(self.bus, self.log_dir, host=host, name=name)
        self.addCleanup(watcher.stop)
        return watcher

    def start_notifications(self):
        server = NotificationPeer(self.bus, self.log_dir)
        self.addCleanup(server.stop)
        return server

    def start_shown(self, watcher=None, panel_url=None, name=None, dirs=None):
        """Starts the program with its window shown; with a watcher, returns once the program
        has asked it for a tray host. Returns the program, its window and its tray item."""
        program = self.start_program(name=name, env=self.env(panel_url, dirs))
        item = None
        if watcher is not None:
            # The item's bus name carries its process id (org.kde.StatusNotifierItem-PID-N).
            service = wait_until(lambda: [s for s in watcher.items()
                                          if re.search(rf"-{program.pid}-\d+$", s)],
                                 START_TIMEOUT, "the program's tray item")[0]
            watcher.wait_host_asked(watcher.sender_of(service))
            item = TrayItem(self.bus, service)
        wid = self.wait_viewable(program)
        return program, wid, item

    def close(self, program, wid, keys):
        press(wid, keys)
        wait_until(lambda: not viewable_windows(program.pid), STEP_TIMEOUT,
                   f"the window to leave the screen after {keys}")

    def quit_with_ctrl_q(self, program, wid):
        press(wid, "ctrl+q")
        self.assertEqual(program.wait_exit(STEP_TIMEOUT), 0, program.stderr())

    def geometry(self, wid):
        info = window_info(wid)
        return {k: info[k] for k in ("x", "y", "width", "height")}

    def wait_still(self, wid, seconds=1.0):
        """Until the window has stayed in one place for `seconds`."""
        last = [None, 0.0]

        def still():
            now = self.geometry(wid)
            if now != last[0]:
                last[0], last[1] = now, time.monotonic()
            return time.monotonic() - last[1] >= seconds
        wait_until(still, STEP_TIMEOUT, "the window to stay in its place", interval=0.2)

    def wait_geometry(self, wid, **expected):
        return wait_until(lambda: all(window_info(wid).get(k) == v for k, v in expected.items())
                          and window_info(wid), STEP_TIMEOUT, f"the window at {expected}")

    def assertCentred(self, wid, size):
        info = window_info(wid)
        self.assertEqual((info["width"], info["height"]), size, info)
        width, height = screen_size()
        # Centred: the frame's title bar may push the content down a little.
        self.assertLessEqual(abs(info["x"] - (width - size[0]) // 2), 12, info)
        self.assertLessEqual(abs(info["y"] - (height - size[1]) // 2), 40, info)

    # ---- close, notice, and the ways back -------------------------------------------------

    def test_close_hides_the_window_and_only_the_first_posts_the_notice(self):
        watcher = self.start_watcher()
        server = self.start_notifications()
        panel = self.start_panel(ALLOWED_PORT)
        program, wid, item = self.start_shown(watcher, PANEL)
        load = self.wait_panel_load(panel)
        panel.wait_kind("listen", page=load["page"])

        # The first close: hidden, not minimised, and the notice.
        self.close(program, wid, CLOSE_BY_WINDOW_MANAGER)
        notice = server.wait_calls(1)[0]
        self.assertEqual((notice["summary"], notice["body"]), (NOTICE_TITLE, NOTICE_BODY))
        self.assertIs(notice["hints"].get("suppress-sound"), True)
        self.assertNotIn("Iconic", window_property(wid, "WM_STATE"))
        self.assertTrue(program.running())

        # A second launch brings it back and ends with status 0.
        second = self.start_program(panel_url=PANEL, name="second-launch")
        self.assertEqual(second.wait_exit(START_TIMEOUT), 0, second.stderr())
        self.wait_viewable(program, STEP_TIMEOUT)

        # The second close: hidden again.
        self.close(program, wid, CLOSE_BY_SHORTCUT)

        # A click on the notice brings the window back, with no route to open.
        start = len(panel.reports())
        server.click(1)
        event = panel.wait_kind("event", start=start, event=OPEN_ROUTE)
        self.assertEqual(event["message"]["payload"], {"route": None})
        self.wait_viewable(program, STEP_TIMEOUT)

        # The third close, and the tray's "Open Brenvale".
        self.close(program, wid, CLOSE_BY_WINDOW_MANAGER)
        item.click("Open Brenvale")
        self.wait_viewable(program, STEP_TIMEOUT)

        # No close after the first posted anything: a notification of the panel's comes next.
        result = panel.invoke("desktop_notify", {"payload": {"title": "After the closes"}})
        self.assertEqual(result["outcome"], "resolved", result)
        calls = server.wait_calls(2)
        self.assertEqual([c["summary"] for c in calls], [NOTICE_TITLE, "After the closes"])

        self.quit_with_ctrl_q(program, wid)
        # The exit path removed the instance socket and saved the window's state.
        self.assertEqual(list(self.dirs["runtime"].glob("*.sock")), [])
        self.assertTrue(self.saved_state()["visible"])

    @time_limit(240)
    def test_a_minute_in_the_tray_leaves_the_page_as_it_was(self):
        # Past a minute hidden the program has the engine drop its caches and gives back its
        # own free memory; the page must not notice.
        watcher = self.start_watcher()
        panel = self.start_panel(ALLOWED_PORT)
        program, wid, _ = self.start_shown(watcher, PANEL)
        load = self.wait_panel_load(panel)
        page = load["page"]
        panel.wait_kind("painted", page=page)
        draft = "lunch at one?"
        self.assertEqual(panel.command("focus", page=page, field="n-body").get("value"), True)
        activate(wid)
        subprocess.run(["xdotool", "type", "--delay", "40", draft], check=True,
                       capture_output=True, timeout=30)
        before = wait_dom(panel, page, lambda f: (f["focused"] or {}).get("value") == draft
                          and f["refreshButton"], 10, "the draft and the refresh button")

        self.close(program, wid, CLOSE_BY_WINDOW_MANAGER)
        hidden_at = time.monotonic()
        time.sleep(60)
        probes_from = len(panel.requests())
        time.sleep(35)
        # The connection watch beats on past the release (every 15 s).
        self.assertGreaterEqual(len(health_probes(panel, probes_from)), 1,
                                f"no health probe between {60} and "
                                f"{time.monotonic() - hidden_at:.0f} s hidden")

        second = self.start_program(panel_url=PANEL, name="second-launch")
        self.assertEqual(second.wait_exit(START_TIMEOUT), 0, second.stderr())
        self.wait_viewable(program, STEP_TIMEOUT)
        after = dom(panel, page)
        self.assertEqual([r["page"] for r in panel.of_kind("load")], [page], "the page reloaded")
        self.assertEqual((after["focused"] or {}).get("value"), draft, after)
        self.assertEqual(after["refreshButton"]["rect"], before["refreshButton"]["rect"])
        self.assertTrue(program.running())

    def test_without_a_tray_host_close_minimises(self):
        server = self.start_notifications()
        panel = self.start_panel(ALLOWED_PORT)
        for i, host in enumerate(["no watcher", "a watcher without a host"]):
            with self.subTest(host):
                dirs = self.make_dirs(f"user{i}")
                watcher = None
                if host != "no watcher":
                    watcher = self.start_watcher(host=False, name=f"watcher{i}")
                start = len(panel.reports())
                calls = len(server.calls())
                program, wid, _ = self.start_shown(watcher, PANEL, f"program{i}", dirs)
                self.wait_panel_load(panel, start=start)

                self.close(program, wid, CLOSE_BY_WINDOW_MANAGER)
                wait_until(lambda: "Iconic" in window_property(wid, "WM_STATE"), STEP_TIMEOUT,
                           "the window to be minimised")
                self.assertTrue(program.running())
                # No notice: the panel's own notification is the next one.
                result = panel.invoke("desktop_notify", {"payload": {"title": f"Next {i}"}})
                self.assertEqual(result["outcome"], "resolved", result)
                self.assertEqual([c["summary"] for c in server.wait_calls(calls + 1)[calls:]],
                                 [f"Next {i}"])

                # A second launch un-minimises it.
                second = self.start_program(env=self.env(PANEL, dirs), name=f"second{i}")
                self.assertEqual(second.wait_exit(START_TIMEOUT), 0, second.stderr())
                wait_until(lambda: "Normal" in window_property(wid, "WM_STATE"), STEP_TIMEOUT,
                           "the window to be shown again")
                self.wait_viewable(program, STEP_TIMEOUT)
                self.quit_with_ctrl_q(program, wid)
                if watcher is not None:
                    watcher.stop()

    # ---- the remembered window ------------------------------------------------------------

    def test_size_and_place_carry_over_to_the_next_start(self):
        program, wid, _ = self.start_shown()
        _run(["xdotool", "windowsize", str(wid), "1100", "700"])
        self.wait_geometry(wid, width=1100, height=700)
        centred = self.geometry(wid)
        _run(["xdotool", "windowmove", str(wid), "150", "120"])
        wait_until(lambda: self.geometry(wid) != centred, STEP_TIMEOUT, "the window to move")
        before = self.geometry(wid)
        self.assertLess((before["x"], before["y"]), (centred["x"], centred["y"]))
        self.quit_with_ctrl_q(program, wid)
        state = self.saved_state()
        self.assertEqual((state["width"], state["height"]), (1100, 700))
        self.assertFalse(state["maximized"])

        program, wid, _ = self.start_shown(name="again")
        self.assertEqual(self.geometry(wid), before)
        self.quit_with_ctrl_q(program, wid)
        self.assertEqual(self.saved_state(), state)

    def test_place_kept_when_quitting_from_a_minimised_or_hidden_window(self):
        watcher = self.start_watcher()
        for i, (case, leave, end) in enumerate(QUITS_OUT_OF_SIGHT):
            with self.subTest(case):
                dirs = self.make_dirs(f"user{i}")
                program, wid, item = self.start_shown(watcher, name=f"program{i}", dirs=dirs)
                centred = self.geometry(wid)
                _run(["xdotool", "windowmove", str(wid), "120", "90"])
                wait_until(lambda: self.geometry(wid) != centred, STEP_TIMEOUT,
                           "the window to move")
                before = self.geometry(wid)
                if leave == "minimise":
                    _run(["xdotool", "windowminimize", "--sync", str(wid)])
                    wait_until(lambda: "Iconic" in window_property(wid, "WM_STATE"),
                               STEP_TIMEOUT, "the window to be minimised")
                else:
                    self.close(program, wid, CLOSE_BY_SHORTCUT)
                if end == "tray":
                    item.click("Quit Brenvale")
                    self.assertEqual(program.wait_exit(STEP_TIMEOUT), 0, program.stderr())
                else:
                    self.assertEqual(program.stop(), 0, program.stderr())
                state = self.saved_state(dirs)
                self.assertFalse(state["maximized"])
                self.assertEqual((state["width"], state["height"]), CONFIGURED)

                program, wid, _ = self.start_shown(watcher, name=f"again{i}", dirs=dirs)
                self.assertEqual(self.geometry(wid), before, f"saved: {state}")
                self.assertNotIn("Iconic", window_property(wid, "WM_STATE"))
                self.assertEqual(program.stop(), 0, program.stderr())

    def test_place_kept_when_the_window_manager_animates_the_minimise(self):
        # openbox slides a window's frame away while it minimises it, before the program has
        # read that the window is minimised. A busy program that reads the move before only
        # then must keep the place the move told, not one on the frame's way out: here the
        # program is held (SIGSTOP) until openbox is held half-way through its slide.
        found = re.search(r"= (\d+)", _run(["xprop", "-root", "_OPENBOX_PID"]).stdout)
        if not found:
            self.skipTest("the window manager is not openbox")
        wm = int(found.group(1))
        for attempt in range(3):
            dirs = self.make_dirs(f"attempt{attempt}")
            program, wid, _ = self.start_shown(name=f"program{attempt}", dirs=dirs)
            # Placed by openbox and the program for good: no request of the program's is left
            # for openbox to answer once the program is held.
            _run(["xdotool", "windowmove", str(wid), "200", "150"])
            self.wait_still(wid)
            placed = self.geometry(wid)
            os.kill(program.pid, signal.SIGSTOP)
            _run(["xdotool", "windowmove", str(wid), "120", "90"])
            wait_until(lambda: self.geometry(wid) != placed, STEP_TIMEOUT, "the window to move")
            before = self.geometry(wid)
            _run(["xdotool", "windowminimize", str(wid)])
            # Held as soon as the frame has left its place, the slide's last step not yet taken.
            # The slide is short: a busy machine may miss it, and the frame is back in place.
            deadline = time.monotonic() + 3
            while self.geometry(wid) == before and time.monotonic() < deadline:
                pass
            os.kill(wm, signal.SIGSTOP)
            try:
                held_at = self.geometry(wid)
                os.kill(program.pid, signal.SIGCONT)
                time.sleep(2)  # the program reads the move and the minimise meanwhile
            finally:
                os.kill(wm, signal.SIGCONT)
            wait_until(lambda: "Iconic" in window_property(wid, "WM_STATE"), STEP_TIMEOUT,
                       "the window to be minimised")
            self.assertEqual(program.stop(), 0, program.stderr())
            if held_at == before:
                continue  # openbox had finished its slide already: nothing was shown
            state = self.saved_state(dirs)
            program, wid, _ = self.start_shown(name=f"again{attempt}", dirs=dirs)
            self.assertEqual(self.geometry(wid), before, f"held at {held_at}; saved: {state}")
            self.assertEqual(program.stop(), 0, program.stderr())
            return
        self.skipTest("openbox finished every slide before it was held")

    def test_maximized_at_quit_is_maximized_at_the_next_start(self):
        program, wid, _ = self.start_shown()
        maximize(wid)
        wait_until(lambda: is_maximized(wid), STEP_TIMEOUT, "the window to be maximized")
        self.quit_with_ctrl_q(program, wid)
        state = self.saved_state()
        self.assertTrue(state["maximized"])
        # The size under the maximized one is what is kept.
        self.assertEqual((state["width"], state["height"]), CONFIGURED)

        program, wid, _ = self.start_shown(name="again")
        wait_until(lambda: is_maximized(wid), STEP_TIMEOUT, "the window to start maximized")
        width, height = screen_size()
        info = window_info(wid)
        self.assertGreater(info["width"], width - 50, info)
        self.assertGreater(info["height"], height - 100, info)
        self.quit_with_ctrl_q(program, wid)
        self.assertTrue(self.saved_state()["maximized"])

    def test_saved_place_off_every_monitor_keeps_the_size_centred(self):
        saved = dict(EMPTY_STATE, width=1100, height=700, x=5000, y=4000, prev_x=5000,
                     prev_y=4000)
        self.state_file().parent.mkdir(parents=True)
        self.state_file().write_text(json.dumps({"main": saved}, indent=2))
        program, wid, _ = self.start_shown()
        self.assertCentred(wid, (1100, 700))
        self.quit_with_ctrl_q(program, wid)

    def test_unusable_state_file_opens_the_configured_window_centred(self):
        panel = self.start_panel(ALLOWED_PORT)
        for i, (name, content) in enumerate(UNUSABLE_STATE_FILES):
            with self.subTest(name):
                dirs = self.make_dirs(f"user{i}")
                path = self.state_file(dirs)
                path.parent.mkdir(parents=True)
                path.write_bytes(content() if callable(content) else content)
                start = len(panel.reports())
                program, wid, _ = self.start_shown(panel_url=PANEL, name=f"program{i}",
                                                   dirs=dirs)
                self.assertCentred(wid, CONFIGURED)
                # The shell is up and answers the panel.
                self.wait_panel_load(panel, start=start)
                result = panel.invoke("desktop_target")
                self.assertEqual((result["outcome"], result.get("value")), ("resolved", PANEL),
                                 result)
                self.quit_with_ctrl_q(program, wid)
                # The geometry it opened with is what is saved.
                state = self.saved_state(dirs)
                self.assertEqual((state["width"], state["height"]), CONFIGURED)
                self.assertFalse(state["maximized"])
