"""The program on GNOME Shell 43 (headless Wayland with Xwayland, gnome_shell.py), as a user
meets it: the tray menu of the AppIndicator extension brings a window that is behind another
forward with the focus; a click on a notification does the same from behind another window and
from minimised, opening its route, with no "is ready" banner of GNOME's before or after; a
notification while the window is unfocused shows only itself (also with the program under
Xwayland, where the urgency hint would be turned into a banner); and a hidden start on a GNOME
without a tray leaves a minimised window that the dash brings back."""

import json
import subprocess

from gnome_shell import APPINDICATOR, DASH_TO_DOCK, GnomeShell
from harness import ALLOWED_PORT, PROGRAM, START_TIMEOUT, STEP_TIMEOUT, E2ECase, end_process, time_limit

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
TITLE = "Brenvale"
DECOY = "Decoy"
OPEN_ROUTE = "desktop://open-route"
KEY_SUPER = 0xffeb
KEY_H = 0x0068


class GnomeTest(E2ECase):

    def start_shell(self, extensions=(APPINDICATOR, DASH_TO_DOCK), **options):
        self.install_icon()
        shell = GnomeShell(self, PROGRAM, extensions, **options)
        return shell

    def start_on(self, shell, *args, x11=False):
        panel = self.start_panel(ALLOWED_PORT)
        env = self.env(PANEL, G_MESSAGES_DEBUG="brenvale")
        env = shell.x11_env(env) if x11 else shell.wayland_env(env)
        program = self.start_program(*args, env=env)
        load = self.wait_panel_load(panel)
        listen = panel.wait_kind("listen", page=load["page"])
        self.assertEqual(listen["outcome"], "resolved", listen)
        return panel, program

    def wait_focused(self, shell, what):
        try:
            return shell.wait(lambda s: s if s["focus"] == TITLE else None, what)
        except AssertionError:
            state = shell.state()
            raise AssertionError(f"{what}: the focus is on {state['focus']!r}; windows "
                                 f"{state['windows']}; notifications {state['notifications']}")

    def decoy(self, shell):
        """Another program's window over the program's, with the focus (a real click on it)."""
        log = open(self.log_dir / "decoy.log", "w")
        proc = subprocess.Popen(["xmessage", "-geometry", "1400x850+40+60", "-title", DECOY,
                                 "another program's window"],
                                env=shell.x11_env(self.env()), stdout=log, stderr=log)
        self.addCleanup(log.close)
        self.addCleanup(end_process, proc)
        state = shell.wait(lambda s: s if shell.window(DECOY, s) else None, "the other window")
        window, ours = shell.window(DECOY, state), shell.window(TITLE, state)
        # A spot of it that the program's window does not cover, wherever the shell put both.
        spots = [(window["x"] + dx, window["y"] + dy) for dx, dy in
                 ((20, 40), (window["w"] - 20, window["h"] - 20), (20, window["h"] - 20),
                  (window["w"] - 20, 40))]
        spot = next(((x, y) for x, y in spots if not ours or not (
            ours["x"] <= x < ours["x"] + ours["w"] and ours["y"] <= y < ours["y"] + ours["h"])),
            spots[0])
        shell.click_at(*spot)
        shell.wait(lambda s: s["focus"] == DECOY, "the other window to take the focus")

    def notify(self, shell, panel, title, route):
        start = len(panel.reports())
        result = panel.invoke("desktop_notify",
                              {"payload": {"title": title, "body": "Lunch?", "route": route}})
        self.assertEqual(result["outcome"], "resolved", result)
        banner = shell.wait_banner(title)
        return start, banner

    def click_notification(self, shell, panel, title, route, shot):
        start, banner = self.notify(shell, panel, title, route)
        shell.click_box(banner)
        event = panel.wait_kind("event", start=start, event=OPEN_ROUTE)
        self.assertEqual(event["message"]["payload"], {"route": route}, event)
        state = self.wait_focused(shell, f"the window to come forward focused after {title!r}")
        shell.screenshot(shot)
        self.assertEqual(shell.ready_banners(state), [],
                         (state["notifications"], state["events"]))
        self.assertFalse(shell.window(TITLE, state)["minimized"], state)
        return state

    @time_limit(300)
    def test_tray_menu_brings_the_window_forward_focused(self):
        shell = self.start_shell()
        panel, program = self.start_on(shell)
        self.wait_focused(shell, "the window to open focused")
        self.decoy(shell)

        tray = shell.wait(lambda s: s["tray"], "the tray icon in the top bar")[0]
        shell.click_box(tray["box"])
        item = shell.wait(lambda s: next((i for i in s["menu_items"]
                                          if i["label"] == "Open Brenvale"), None),
                          "the tray menu opened by a left click")
        shell.screenshot("gnome-tray-menu")
        shell.click_box(item["box"])
        state = self.wait_focused(shell, "the window to come forward focused from the tray")
        shell.screenshot("gnome-tray-open")
        self.assertEqual(shell.ready_banners(state), [])

    @time_limit(300)
    def test_notification_click_brings_the_window_forward_focused(self):
        # GNOME Shell 43 lends a notification's click no focus a Wayland client can use (its
        # application notifications pass "_TIME0", its notification server no token): the
        # program under Xwayland, where the click's time is enough.
        shell = self.start_shell()
        panel, program = self.start_on(shell, x11=True)
        self.wait_focused(shell, "the window to open focused")

        # Behind another window.
        self.decoy(shell)
        self.click_notification(shell, panel, "Ada", "/mail/inbox/42", "gnome-notification-clicked")

        # Minimised (Super+H, GNOME's own shortcut).
        shell.input(("key", KEY_SUPER, True), ("key", KEY_H, True), ("key", KEY_H, False),
                    ("key", KEY_SUPER, False))
        shell.wait(lambda s: shell.window(TITLE, s)["minimized"], "the window to be minimised")
        state = self.click_notification(shell, panel, "Grace", "/chat/7",
                                        "gnome-notification-minimised")
        self.assertEqual(shell.ready_banners(state), [],
                         (state["notifications"], state["events"]))
        self.assertEqual(sorted(n["title"] for n in state["notifications"]
                                if n["source"] == TITLE and "is ready" not in n["body"]),
                         ["Ada", "Grace"])

    @time_limit(300)
    def test_notifications_while_unfocused_come_alone(self):
        shell = self.start_shell()
        for x11 in (False, True):
            with self.subTest(xwayland=x11):
                panel, program = self.start_on(shell, x11=x11)
                self.wait_focused(shell, "the window to open focused")
                self.decoy(shell)
                title = "Under Xwayland" if x11 else "Under Wayland"
                self.notify(shell, panel, title, "/mail/1")
                shell.screenshot("gnome-notification-xwayland" if x11 else "gnome-notification")
                shell.wait_banners_gone()
                state = shell.state()
                self.assertEqual(shell.ready_banners(state), [],
                         (state["notifications"], state["events"]))
                self.assertFalse(shell.window(TITLE, state)["urgent"], state)
                self.assertEqual(program.stop(), 0)
                for server in self.servers:
                    server.stop()
                self.servers.clear()
                shell.wait(lambda s: shell.window(TITLE, s) is None, "the window to go")

    @time_limit(300)
    def test_hidden_start_without_a_tray_leaves_a_minimised_window(self):
        shell = self.start_shell(extensions=(DASH_TO_DOCK,))
        panel, program = self.start_on(shell, "--minimized")
        state = shell.wait(lambda s: s if (shell.window(TITLE, s) or {}).get("minimized") else None,
                           "a minimised window", timeout=START_TIMEOUT)
        entry = next((d for d in state["dash"] if d["app"] == "com.brenvale.desktop.desktop"), None)
        self.assertIsNotNone(entry, state["dash"])
        self.assertTrue(entry["running"], entry)
        shell.screenshot("gnome-hidden-start")
        shell.click_box(entry["box"])
        state = self.wait_focused(shell, "the dash to bring the window back")
        self.assertFalse(shell.window(TITLE, state)["minimized"], state)

    @time_limit(300)
    def test_the_window_keeps_its_size_on_screen_across_a_change_of_scale(self):
        shell = self.start_shell(extensions=(DASH_TO_DOCK,), monitor=(3200, 2000))
        sizes, files = [], []
        state_file = self.dirs["config"] / "com.brenvale.desktop" / ".window-state.json"
        for scale in (1, 2):
            with self.subTest(scale=scale):
                if scale != 1:
                    shell.set_scale(scale)
                    shell.wait(lambda s: s["monitor"]["scale"] == scale, f"scale {scale}")
                panel, program = self.start_on(shell)
                state = self.wait_focused(shell, "the window to open focused")
                window = shell.window(TITLE, state)
                sizes.append((window["w"], window["h"]))
                self.assertEqual(program.stop(), 0)
                for server in self.servers:
                    server.stop()
                self.servers.clear()
                shell.wait(lambda s: shell.window(TITLE, s) is None, "the window to go")
                files.append(state_file.read_text())
        # The shell's frame rectangles are in its stage's pixels: physical ones at scale 2.
        self.assertEqual(sizes[0], (sizes[1][0] // 2, sizes[1][1] // 2), files)
        saved = json.loads(state_file.read_text())["main"]
        self.assertTrue(saved["logical"], saved)
        self.assertNotIn("position_on", saved)  # a Wayland session tells no position
