"""What a day-long web app expects of its window: data that lasts across starts and "Refresh
all", web notifications granted to the panel from its first script on (also from its service
worker, clicks included) and denied to others, media that starts on its own in a hidden
window, and full screen from the page that the window state never keeps."""

import json
import os
import signal
import subprocess

from desktop_peers import NOTIFICATIONS, DesktopProgram, NotificationPeer, net_wm_state, press
from harness import ALLOWED_PORT, STEP_TIMEOUT, E2ECase, wait_until
from test_notification_servers import active_window

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
IDENTIFIER = "com.brenvale.desktop"
# A spot on the demo panel's header with nothing to click on.
HEADER_SPOT = (600, 24)


def real_click(wid, x, y):
    subprocess.run(["xdotool", "mousemove", "--window", str(wid), str(x), str(y), "click", "1"],
                   capture_output=True, timeout=10)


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
        program = self.start_program(*args, panel_url=PANEL)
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
        panel = self.start_panel(ALLOWED_PORT, frames=[other.origin + "/frame.html"])
        for run in ("first start", "after a restart"):
            with self.subTest(run):
                frame_start = len(other.reports())
                program, load = self.start(panel, "--minimized")
                self.assertEqual(load["notification"], "granted", load)
                facts = self.ok(panel.command("notification-facts", page=load["page"]))
                self.assertEqual(facts, {"permission": "granted", "query": "granted"})
                # A frame of another origin is never granted. It reads the engine's own
                # "default" (no script of the program's runs there to say "denied"), and the
                # request it makes is refused.
                frame = other.wait_kind("load", role="frame", start=frame_start)
                self.assertEqual(frame["notification"], "default", frame)
                asked = self.ok(other.command("notification-request", role="frame"))
                self.assertEqual(asked, {"answer": "denied", "permission": "default"})
                # navigator.permissions.query() answers from the same table, for the origin of
                # the document that asks.
                names = ["notifications", "camera", "microphone"]
                self.assertEqual(self.ok(panel.command("permission-query", page=load["page"],
                                                       names=names)),
                                 dict.fromkeys(names, "granted"))
                # For notifications the engine answers a frame's query itself, with its page's
                # state; the devices are the program's answer for the frame's own origin.
                devices = ["camera", "microphone"]
                self.assertEqual(self.ok(other.command("permission-query", role="frame",
                                                       page=frame["page"], names=devices)),
                                 dict.fromkeys(devices, "denied"))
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
