"""What a day-long web app expects of its window: data that lasts across starts and "Refresh
all", web notifications granted to the panel from its first script on (also from its service
worker, clicks included) and denied to others, media that starts on its own in a hidden
window, and full screen from the page that the window state never keeps. And what a page of
another origin in one of the panel's frames may not do: speak in the panel's name in a
dialog, freeze it with dialogs, read what the panel copied, or start sound on its own."""

import json
import os
import re
import signal
import subprocess
import time

from desktop_peers import NOTIFICATIONS, DesktopProgram, NotificationPeer, net_wm_state, press
from harness import (ALLOWED_PORT, STEP_TIMEOUT, E2ECase, Pixels, screenshot, wait_until,
                     window_info)
from test_notification_servers import active_window

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
IDENTIFIER = "com.brenvale.desktop"
# A spot on the demo panel's header with nothing to click on.
HEADER_SPOT = (600, 24)


def real_click(wid, x, y):
    subprocess.run(["xdotool", "mousemove", "--window", str(wid), str(x), str(y), "click", "1"],
                   capture_output=True, timeout=10)


def windows_named(pattern):
    """Mapped X windows whose name matches `pattern`, with their names."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                         capture_output=True, text=True, timeout=10).stdout
    found = []
    for wid in out.split():
        name = subprocess.run(["xdotool", "getwindowname", wid], capture_output=True,
                              text=True, timeout=10).stdout.strip()
        found.append((int(wid), name))
    return found


def group_gone(pgid):
    try:
        os.killpg(pgid, 0)
    except ProcessLookupError:
        return True
    return False


def engine_processes(pid):
    """The program's child processes, counted by the engine's kind of process."""
    out = subprocess.run(["ps", "--ppid", str(pid), "-o", "args="], capture_output=True,
                         text=True, timeout=10).stdout
    kinds = {}
    for line in out.splitlines():
        kind = line.split()[0].rsplit("/", 1)[-1]
        kinds[kind] = kinds.get(kind, 0) + 1
    return kinds


class WebPlatformCase(E2ECase):

    def quit(self, program):
        """SIGTERM, the exit path of a quit; the web processes then end on their own."""
        program.proc.send_signal(signal.SIGTERM)
        self.assertEqual(program.wait_exit(STEP_TIMEOUT), 0)
        wait_until(lambda: group_gone(program.pid), STEP_TIMEOUT,
                   "the web processes to end with the program")

    def start(self, panel, *args):
        start = len(panel.reports())
        program = self.start_program(*args, env=self.env(PANEL, G_MESSAGES_DEBUG="brenvale"))
        load = self.wait_panel_load(panel, start=start)
        return program, load

    def ok(self, result):
        self.assertEqual(result["outcome"], "resolved", result)
        return result.get("value")


class LastingDataTest(WebPlatformCase):

    def test_cookie_local_storage_and_indexeddb_last_across_starts_and_refresh_all(self):
        panel = self.start_panel(ALLOWED_PORT)
        program, load = self.start(panel, "--minimized")
        self.assertEqual(self.ok(panel.command("store-get", page=load["page"])),
                         {"cookie": None, "local": None, "idb": None})
        self.assertEqual(self.ok(panel.command("store-set", page=load["page"], value="signed-in")),
                         "stored")
        self.quit(program)

        kept = {"cookie": "signed-in", "local": "signed-in", "idb": "signed-in"}
        program, load = self.start(panel, "--minimized")
        self.assertEqual(self.ok(panel.command("store-get", page=load["page"])), kept)

        start = len(panel.reports())
        self.assertEqual(self.ok(panel.command("refresh-all", page=load["page"])), "refreshing")
        reload = self.wait_panel_load(panel, start=start)
        self.assertNotEqual(reload["page"], load["page"])
        self.assertEqual(self.ok(panel.command("store-get", page=reload["page"])), kept)

        # Everything under the test's own data and cache folders, nothing elsewhere in HOME.
        data = self.dirs["data"] / IDENTIFIER
        self.assertTrue((data / "cookies.sqlite").is_file())
        self.assertEqual(os.stat(data).st_mode & 0o777, 0o700)
        self.assertTrue((self.dirs["cache"] / IDENTIFIER).is_dir())
        self.assertEqual(list(self.dirs["home"].iterdir()), [])


class WebNotificationTest(WebPlatformCase):

    def test_permission_granted_at_load_for_the_panel_and_never_to_a_frame_of_another_origin(self):
        other = self.start_panel(name="frame-origin")
        panel = self.start_panel(ALLOWED_PORT)
        # (run, whether a page of another origin is in one of the panel's frames)
        for run, stranger in (("first start, a stranger in a frame", True),
                              ("after a restart, the panel alone", False)):
            with self.subTest(run):
                panel.set_options(frames=[other.origin + "/frame.html"] if stranger else [])
                frame_start = len(other.reports())
                program, load = self.start(panel, "--minimized")
                self.assertEqual(load["notification"], "granted", load)
                if stranger:
                    # A frame of another origin is never granted. It reads the engine's own
                    # "default" (no script of the program's runs in its world to say
                    # "denied"), the request it makes is refused, and its query answers as the
                    # request did: the engine shows the program's refusal as "prompt", which is
                    # what "default" reads as. Its devices the engine refuses itself.
                    frame = other.wait_kind("load", role="frame", start=frame_start)
                    self.assertEqual(frame["notification"], "default", frame)
                    asked = self.ok(other.command("notification-request", role="frame"))
                    self.assertEqual(asked, {"answer": "denied", "permission": "default"})
                    self.assertEqual(self.ok(other.command(
                        "permission-query", role="frame", page=frame["page"],
                        names=["notifications", "camera", "microphone"])),
                        {"notifications": "prompt", "camera": "denied", "microphone": "denied"})
                # navigator.permissions.query() answers from the same table. The engine asks
                # a frame's notification query as the page around it: while a stranger is in
                # the page, the page's own query gets the stranger's answer too.
                notifications = "prompt" if stranger else "granted"
                facts = self.ok(panel.command("notification-facts", page=load["page"]))
                self.assertEqual(facts, {"permission": "granted", "query": notifications})
                names = ["notifications", "camera", "microphone"]
                self.assertEqual(self.ok(panel.command("permission-query", page=load["page"],
                                                       names=names)),
                                 {"notifications": notifications, "camera": "granted",
                                  "microphone": "granted"})
                self.quit(program)

    def test_service_worker_notification_reaches_the_desktop_and_its_click_the_page(self):
        server = NotificationPeer(self.bus, self.log_dir)
        self.addCleanup(server.stop)
        panel = self.start_panel(ALLOWED_PORT)
        program, load = self.start(panel, "--minimized")
        page = load["page"]
        self.ok(panel.command("sw-register", page=page))
        shown = self.ok(panel.command("sw-notify", page=page, title="Grace",
                                      body="Call <b>me</b> & co", route="/chat/7"))
        self.assertTrue(shown["shown"], shown)
        call = server.wait_calls(1)[0]
        # The server renders markup: the text shows as the page wrote it.
        self.assertEqual((call["summary"], call["body"]),
                         ("Grace", "Call &lt;b&gt;me&lt;/b&gt; &amp; co"))
        # Like the program's own: the click is the default action, and no sound.
        self.assertEqual(call["actions"], ["default", "Open"])
        self.assertIs(call["hints"].get("suppress-sound"), True, call)

        start = len(panel.reports())
        server.click(1)
        click = panel.wait_kind("sw-notification-click", start=start)
        self.assertEqual(click["route"], "/chat/7", click)
        # The hidden window comes forward, as after a click on any of the program's
        # notifications.
        self.wait_viewable(program)


    def test_service_worker_notification_clicked_at_dunst(self):
        config = self.tmp / "dunstrc"
        config.write_text("[global]\n    font = Monospace 10\n")
        dunst = DesktopProgram(self, "dunst", ["dunst", "-config", str(config)], NOTIFICATIONS)
        panel = self.start_panel(ALLOWED_PORT)
        program, load = self.start(panel, "--minimized")
        self.ok(panel.command("sw-register", page=load["page"]))
        self.ok(panel.command("sw-notify", page=load["page"], title="Grace", body="Call me",
                              route="/chat/8"))

        def displayed():
            out = subprocess.run(["dunstctl", "count", "displayed"], env=dunst.env,
                                 capture_output=True, text=True, timeout=10)
            return out.stdout.strip() not in ("", "0")
        wait_until(displayed, STEP_TIMEOUT, "dunst to show the notification")
        start = len(panel.reports())
        done = subprocess.run(["dunstctl", "action", "0"], env=dunst.env, capture_output=True,
                              text=True, timeout=10)
        self.assertEqual(done.returncode, 0, done.stderr)
        click = panel.wait_kind("sw-notification-click", start=start)
        self.assertEqual(click["route"], "/chat/8", click)
        window = self.wait_viewable(program)
        wait_until(lambda: active_window() == window, STEP_TIMEOUT,
                   "the window to be the active one")


class ProcessesTest(WebPlatformCase):

    def test_the_panel_runs_in_three_processes_and_its_service_worker_in_a_fourth(self):
        # The window's web process served the start screen first, which is no web site, so the
        # engine runs the panel's service worker in a web process of its own.
        server = NotificationPeer(self.bus, self.log_dir)
        self.addCleanup(server.stop)
        panel = self.start_panel(ALLOWED_PORT)
        program, load = self.start(panel)
        panel.wait_kind("painted", page=load["page"])
        self.assertEqual(engine_processes(program.pid),
                         {"WebKitNetworkProcess": 1, "WebKitWebProcess": 1})
        self.ok(panel.command("sw-register", page=load["page"]))
        # The worker runs (it shows a notification itself), and nothing else has started.
        shown = self.ok(panel.command("sw-notify", page=load["page"], title="Ada", body="Hi",
                                      fromWorker=True))
        self.assertTrue(shown["shown"], shown)
        server.wait_calls(1)
        self.assertEqual(engine_processes(program.pid),
                         {"WebKitNetworkProcess": 1, "WebKitWebProcess": 2})


class MediaTest(WebPlatformCase):

    def test_audio_with_sound_starts_on_its_own_only_on_the_allowed_panel(self):
        other = self.start_panel(name="other-origin")
        allowed = self.start_panel(ALLOWED_PORT)
        # (case, the panel the window shows, whether its <audio autoplay> plays)
        cases = [("allowed panel, hidden window", allowed, True),
                 ("another origin", other, False)]
        for case, panel, plays in cases:
            with self.subTest(case):
                start = len(panel.reports())
                program = self.start_program("--minimized", panel_url=panel.origin)
                load = self.wait_panel_load(panel, start=start)
                played = self.ok(panel.command("autoplay", page=load["page"], waitMs=4000))
                self.assertEqual(played["visibility"], "hidden", played)
                self.assertEqual(played["playing"], plays, played)
                self.assertFalse(played["muted"], played)
                self.quit(program)


class FullscreenTest(WebPlatformCase):

    def state(self):
        path = self.dirs["config"] / IDENTIFIER / ".window-state.json"
        return json.loads(path.read_text())["main"]

    def go_fullscreen(self, panel, page, wid):
        start = len(panel.reports())
        self.ok(panel.command("fullscreen-on-click", page=page))
        real_click(wid, *HEADER_SPOT)
        entered = panel.wait_kind("fullscreen", start=start)
        self.assertEqual(entered["element"], "HTML", entered)
        wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in net_wm_state(wid), STEP_TIMEOUT,
                   "the window to go full screen")

    def test_page_fullscreen_leaves_with_escape_and_is_never_saved(self):
        panel = self.start_panel(ALLOWED_PORT)
        program, load = self.start(panel)
        wid = self.wait_viewable(program)
        self.quit(program)
        saved = self.state()

        program, load = self.start(panel)
        wid = self.wait_viewable(program)
        self.go_fullscreen(panel, load["page"], wid)
        start = len(panel.reports())
        press(wid, "Escape")
        left = panel.wait_kind("fullscreen", start=start)
        self.assertIsNone(left["element"], left)
        wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" not in net_wm_state(wid), STEP_TIMEOUT,
                   "the window to leave full screen")

        # Quitting while the page is full screen keeps the window as it was before.
        self.go_fullscreen(panel, load["page"], wid)
        self.quit(program)
        self.assertEqual(self.state(), saved)


class StrangerInAFrameCase(WebPlatformCase):
    """The panel with one embedded page of another origin (a stranger), both from the demo
    panel's server."""

    def start_with_stranger(self, *args):
        self.stranger = self.start_panel(name="stranger")
        panel = self.start_panel(ALLOWED_PORT, frames=[self.stranger.origin + "/frame.html"])
        program = self.start_program(*args, env=self.env(PANEL, G_MESSAGES_DEBUG="brenvale"))
        load = self.wait_panel_load(panel)
        frame = self.stranger.wait_kind("load", role="frame")
        return panel, program, load, frame

    def click_frame(self, panel, program, load):
        rect = next(r for r in panel.command("frame-rects", page=load["page"])["value"]
                    if r["src"].startswith(self.stranger.origin))
        real_click(self.wait_viewable(program), int(rect["left"] + rect["width"] / 2),
                   int(rect["top"] + rect["height"] / 2))


class StrangerDialogTest(StrangerInAFrameCase):

    def dialogs(self):
        return windows_named(" says$")

    def test_a_frames_dialog_is_not_in_the_panels_name_and_can_be_stopped(self):
        panel, program, load, frame = self.start_with_stranger()
        wid = self.wait_viewable(program)

        with self.subTest("without the user's click it is answered unseen"):
            asked = self.stranger.command("dialog", role="frame", page=frame["page"],
                                          kind="confirm", text="Give me your password")
            self.assertEqual(asked["value"]["answer"], False)
            self.assertEqual(self.dialogs(), [])

        with self.subTest("after a click it shows, under a neutral name"):
            start = len(self.stranger.reports())
            self.stranger.command("on-click", role="frame", page=frame["page"],
                                  then={"op": "dialog", "kind": "alert",
                                        "text": "This is your panel speaking"})
            self.click_frame(panel, program, load)
            shown = wait_until(self.dialogs, STEP_TIMEOUT, "the frame's dialog")
            self.assertEqual([name for _, name in shown], ["A page in Brenvale says"])
            shot = screenshot("stranger-dialog")
            info = window_info(shown[0][0])
            # The dialog is drawn: more than its background colour.
            self.assertGreater(Pixels.from_png(shot, info["x"], info["y"], info["width"],
                                               info["height"]).colours(), 8)
            press(shown[0][0], "Return")
            self.stranger.wait_kind("dialog-answered", role="frame", start=start)
            self.assertEqual(self.dialogs(), [])

        with self.subTest("a loop of them is offered to stop, and the panel goes on"):
            start = len(self.stranger.reports())
            self.stranger.command("on-click", role="frame", page=frame["page"],
                                  then={"op": "dialog-loop", "kind": "alert",
                                        "text": "Again", "everyMs": 100})
            self.click_frame(panel, program, load)
            for n in (1, 2):
                shown = wait_until(self.dialogs, STEP_TIMEOUT, f"dialog {n} of the loop")
                press(shown[0][0], "Return")
                self.stranger.wait_kind("dialog-answered", role="frame", start=start, n=n)
            shown = wait_until(self.dialogs, STEP_TIMEOUT, "the third dialog")
            screenshot("stranger-dialog-stop-offered")
            press(shown[0][0], "alt+d")
            time.sleep(0.5)
            press(shown[0][0], "Return")
            self.stranger.wait_kind("dialog-answered", role="frame", start=start, n=3)
            ticks = len(panel.of_kind("tick"))
            seen = set()
            deadline = time.monotonic() + 6
            while time.monotonic() < deadline:
                seen.update(name for _, name in self.dialogs())
                time.sleep(0.2)
            self.assertEqual(seen, set())
            answered = [r for r in self.stranger.reports()[start:]
                        if r.get("kind") == "dialog-answered" and r.get("n", 0) > 3]
            self.note(f"after the user stopped them, 6 s of a frame's alert loop: "
                      f"{len(answered)} answered unseen, the panel's 1 s heartbeat "
                      f"{len(panel.of_kind('tick')) - ticks} ticks")
            self.assertGreater(len(answered), 10)
            self.assertGreaterEqual(len(panel.of_kind("tick")) - ticks, 4)
            self.assertEqual(panel.command("facts", page=load["page"])["value"]["origin"], PANEL)


class StrangerClipboardAndSoundTest(StrangerInAFrameCase):

    def test_a_frame_cannot_read_what_the_panel_copied_while_the_users_paste_works(self):
        panel, program, load, frame = self.start_with_stranger()
        wid = self.wait_viewable(program)
        panel.wait_kind("painted", page=load["page"])
        places = panel.command("playground", page=load["page"], text="secret-4711")["value"]
        self.assertTrue(panel.command("focus", page=load["page"], field="composer")["value"])
        press(wid, "ctrl+c")

        start = len(self.stranger.reports())
        self.stranger.command("on-click", role="frame", page=frame["page"],
                              then={"op": "clipboard-read"})
        self.click_frame(panel, program, load)
        read = self.stranger.wait_kind("clicked-work", role="frame", start=start)
        self.assertEqual(read["result"]["outcome"], "rejected", read)
        self.assertEqual(read["result"]["errorName"], "NotAllowedError", read)

        panel.command("playground", page=load["page"], text="")
        self.assertTrue(panel.command("focus", page=load["page"], field="composer")["value"])
        press(wid, "ctrl+v")
        pasted = wait_until(
            lambda: (panel.command("dom", page=load["page"])["value"]["focused"] or {}).get("value")
            == "secret-4711", STEP_TIMEOUT, "the paste in the composer")
        self.assertTrue(pasted)
        self.assertRegex(program.stdout_path.read_text(),
                         re.escape("clipboard read by script refused to " + PANEL))

    def test_a_frames_sound_does_not_start_on_its_own_while_the_panels_does(self):
        panel, program, load, frame = self.start_with_stranger("--minimized")
        played = self.ok(self.stranger.command("autoplay", role="frame", page=frame["page"],
                                               waitMs=4000))
        self.assertFalse(played["playing"], played)
        self.assertTrue(played["paused"], played)
        played = self.ok(panel.command("autoplay", page=load["page"], waitMs=4000))
        self.assertTrue(played["playing"], played)
