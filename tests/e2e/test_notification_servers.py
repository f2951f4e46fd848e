"""Notifications at the notification servers of real desktops, beside python3-dbusmock's:
dunst (answered through dunstctl) and xfce4-notifyd (a click on its popup's Open button).
Each runs on the test's own bus and the suite's X display. A click opens the notification's
route in the panel and brings the hidden window forward."""

import subprocess

from desktop_peers import NOTIFICATIONS, DesktopProgram
from harness import SHOTS, STEP_TIMEOUT, E2ECase, _run, wait_until

OPEN_ROUTE = "desktop://open-route"
XFCE4_NOTIFYD = "/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd"


def active_window():
    out = _run(["xdotool", "getactivewindow"]).stdout.strip()
    return int(out) if out.isdigit() else None


class NotificationServersTest(E2ECase):

    def notify(self, panel, route):
        start = len(panel.reports())
        result = panel.invoke("desktop_notify", {"payload": {
            "title": "Ada Lovelace", "body": "Lunch at one?", "route": route}})
        self.assertEqual((result["outcome"], result.get("value")), ("resolved", None), result)
        return start

    def assert_route_opened_and_window_forward(self, panel, program, start, route):
        event = panel.wait_kind("event", start=start, event=OPEN_ROUTE)
        self.assertEqual(event["message"]["payload"], {"route": route}, event)
        window = self.wait_viewable(program)
        wait_until(lambda: active_window() == window, STEP_TIMEOUT,
                   "the window to be the active one")

    def test_dunst_click_opens_the_route(self):
        config = self.tmp / "dunstrc"
        config.write_text("[global]\n    font = Monospace 10\n")
        dunst = DesktopProgram(self, "dunst", ["dunst", "-config", str(config)], NOTIFICATIONS)
        panel, program = self.start_hidden_panel()
        start = self.notify(panel, "/mail/inbox/7")

        # dunstctl reaches dunst over the session bus in its environment: the test's.
        def displayed():
            out = subprocess.run(["dunstctl", "count", "displayed"], env=dunst.env,
                                 capture_output=True, text=True, timeout=10)
            return out.stdout.strip() not in ("", "0")
        wait_until(displayed, STEP_TIMEOUT, "dunst to show the notification")
        done = subprocess.run(["dunstctl", "action", "0"], env=dunst.env, capture_output=True,
                              text=True, timeout=10)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assert_route_opened_and_window_forward(panel, program, start, "/mail/inbox/7")

    def test_xfce4_notifyd_open_button_opens_the_route(self):
        DesktopProgram(self, "xfce4-notifyd", [XFCE4_NOTIFYD], NOTIFICATIONS)
        panel, program = self.start_hidden_panel()
        start = self.notify(panel, "/chat/room/9")

        def popup():
            found = _run(["xdotool", "search", "--onlyvisible", "--class", "xfce4-notifyd"])
            return [int(w) for w in found.stdout.split()]
        window = wait_until(popup, STEP_TIMEOUT, "xfce4-notifyd's popup")[0]
        geometry = dict(line.split("=", 1) for line in _run(
            ["xdotool", "getwindowgeometry", "--shell", str(window)]).stdout.split())
        x, y = int(geometry["X"]), int(geometry["Y"])
        width, height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        SHOTS.mkdir(parents=True, exist_ok=True)
        _run(["import", "-window", "root", "-crop", f"{width + 40}x{height + 40}+{x - 20}+{y - 20}",
              str(SHOTS / "xfce4-notifyd-popup.png")], timeout=30)
        # The popup draws the default action as a button with its label, "Open", across its
        # foot; the body alone only dismisses the popup.
        _run(["xdotool", "mousemove", "--window", str(window), str(width // 2), str(height - 31),
              "click", "1"])
        self.assert_route_opened_and_window_forward(panel, program, start, "/chat/room/9")
