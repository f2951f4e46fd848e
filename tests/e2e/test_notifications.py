"""Desktop notifications from the panel at a real notification server (python3-dbusmock):
what the server is asked to show, one worker per notification, clicks and dismissals in any
order, markup, and no server at all."""

import subprocess

from desktop_peers import NotificationPeer, activate, net_wm_state, notify_threads
from harness import ALLOWED_PORT, STEP_TIMEOUT, E2ECase, _run, viewable_windows, wait_until

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
OPEN_ROUTE = "desktop://open-route"

MARKUP_BODY = "<b>Tom & Jerry</b> > 2 <a href='x'>link</a>"
ESCAPED_BODY = "&lt;b&gt;Tom &amp; Jerry&lt;/b&gt; &gt; 2 &lt;a href='x'&gt;link&lt;/a&gt;"

# (case, the server's capabilities, the body the panel sends, the body the server receives)
BODIES = [
    ("markup rendered: escaped", None, MARKUP_BODY, ESCAPED_BODY),
    ("plain text server: as sent", ["body", "actions"], MARKUP_BODY, MARKUP_BODY),
    ("no body: empty", None, None, ""),
    ("text without markup characters: as sent", None, "Lunch at 12? “Yes” — ok", "Lunch at 12? “Yes” — ok"),
]


class NotificationTest(E2ECase):

    def start_server(self, capabilities=None, name="notification-server"):
        server = NotificationPeer(self.bus, self.log_dir, capabilities, name)
        self.addCleanup(server.stop)
        return server

    def notify(self, panel, **payload):
        result = panel.invoke("desktop_notify", {"payload": payload})
        self.assertEqual((result["outcome"], result.get("value")), ("resolved", None), result)

    def routes_since(self, panel, start):
        return [r["message"]["payload"]["route"] for r in panel.reports()[start:]
                if r.get("kind") == "event" and r.get("event") == OPEN_ROUTE]

    def wait_threads(self, program, count):
        wait_until(lambda: notify_threads(program.pid) == count, STEP_TIMEOUT,
                   f"{count} notification worker(s) named brenvale-notify")

    def test_notify_asks_the_server_once_with_title_body_and_no_sound(self):
        panel, program = self.start_hidden_panel()
        for number, (case, capabilities, body, received) in enumerate(BODIES):
            with self.subTest(case):
                server = self.start_server(capabilities, name=f"notification-server{number}")
                payload = {"title": f"Ada <{number}>", "route": f"/mail/{number}"}
                if body is not None:
                    payload["body"] = body
                self.notify(panel, **payload)
                call = server.wait_calls(1)[0]
                self.assertEqual(call["app_name"], "Brenvale")
                self.assertEqual(call["replaces_id"], 0)
                self.assertEqual(call["summary"], payload["title"])
                self.assertEqual(call["body"], received)
                # The click is the default action; servers that draw it as a button
                # (xfce4-notifyd) show its label.
                self.assertEqual(call["actions"], ["default", "Open"])
                # Not installed here: no icon by name, the built-in picture instead.
                self.assertEqual(call["icon"], "")
                width, height, rowstride, alpha, bits, channels, pixels = \
                    call["hints"]["image-data"]
                self.assertEqual((width, height, rowstride, alpha, bits, channels),
                                 (32, 32, 128, True, 8, 4))
                self.assertEqual(len(pixels), 32 * 32 * 4)
                self.assertIs(call["hints"].get("suppress-sound"), True, call["hints"])
                self.assertEqual(call["hints"].get("desktop-entry"), "com.brenvale.desktop")
                # One call, and its worker waits for the answer.
                self.wait_threads(program, 1)
                self.assertEqual(len(server.calls()), 1)
                server.close(1)
                self.wait_threads(program, 0)
                server.stop()
        self.assertEqual(viewable_windows(program.pid), [])
        self.assertTrue(program.running())

    def test_an_installed_program_names_its_icon(self):
        self.install_icon()
        server = self.start_server()
        panel, program = self.start_hidden_panel()
        self.notify(panel, title="Mail", route="/mail/1")
        call = server.wait_calls(1)[0]
        self.assertEqual(call["icon"], "com.brenvale.desktop")
        self.assertNotIn("image-data", call["hints"])

    def test_two_notifications_clicked_in_turn_open_their_own_routes(self):
        server = self.start_server()
        panel, program = self.start_hidden_panel()
        start = len(panel.reports())
        self.notify(panel, title="Mail", body="From Ada", route="/mail/inbox/7")
        self.notify(panel, title="Chat", body="From Bo", route="/chat/room/9?m=3#last")
        calls = server.wait_calls(2)
        self.assertEqual([c["summary"] for c in calls], ["Mail", "Chat"])
        self.wait_threads(program, 2)

        # The later one first: each click brings its own route, whatever the order.
        server.click(2)
        panel.wait_kind("event", start=start, event=OPEN_ROUTE)
        self.wait_viewable(program, STEP_TIMEOUT)
        self.assertEqual(self.routes_since(panel, start), ["/chat/room/9?m=3#last"])
        server.click(1)
        wait_until(lambda: len(self.routes_since(panel, start)) == 2, STEP_TIMEOUT,
                   "the second open-route event")
        self.assertEqual(self.routes_since(panel, start),
                         ["/chat/room/9?m=3#last", "/mail/inbox/7"])
        self.wait_threads(program, 0)

    def test_dismissed_notification_emits_nothing(self):
        server = self.start_server()
        panel, program = self.start_hidden_panel()
        start = len(panel.reports())
        self.notify(panel, title="Dismissed", route="/mail/1")
        self.notify(panel, title="Clicked", route="/mail/2")
        server.wait_calls(2)
        self.wait_threads(program, 2)

        server.close(1)
        # Its worker has ended: whatever it would have done is already on its way.
        self.wait_threads(program, 1)
        self.assertEqual(viewable_windows(program.pid), [])
        server.click(2)
        panel.wait_kind("event", start=start, event=OPEN_ROUTE)
        self.wait_viewable(program, STEP_TIMEOUT)
        self.assertEqual(self.routes_since(panel, start), ["/mail/2"])
        self.wait_threads(program, 0)

    def test_notify_without_a_notification_server_still_resolves(self):
        panel, program = self.start_hidden_panel()
        for title in ("First", "Second"):
            with self.subTest(title=title):
                self.notify(panel, title=title, body="nobody shows this", route="/x")
        # The workers found no server and ended; the shell runs on and still answers.
        self.wait_threads(program, 0)
        result = panel.invoke("desktop_target")
        self.assertEqual((result["outcome"], result["value"]), ("resolved", PANEL), result)
        self.assertTrue(program.running())
        self.assertEqual(viewable_windows(program.pid), [])

        # A server that comes later is used by the next notification.
        server = self.start_server()
        self.notify(panel, title="Third")
        self.assertEqual([c["summary"] for c in server.wait_calls(1)], ["Third"])

    def test_attention_request_until_the_window_has_focus(self):
        self.start_server()
        panel = self.start_panel(ALLOWED_PORT)
        program = self.start_program(panel_url=PANEL)
        self.wait_panel_load(panel)
        wid = self.wait_viewable(program)
        # Another window takes the focus.
        other = subprocess.Popen(["xmessage", "-name", "other-window", "-geometry", "+10+10",
                                  "elsewhere"], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (other.terminate(), other.wait(5)))
        other_wid = wait_until(lambda: [int(w) for w in _run(
            ["xdotool", "search", "--onlyvisible", "--classname", "other-window"]).stdout.split()],
            STEP_TIMEOUT, "the other window")[0]
        activate(other_wid)

        def attention():
            return "_NET_WM_STATE_DEMANDS_ATTENTION" in net_wm_state(wid)

        # Informational: asked for, and over by itself.
        self.notify(panel, title="Informational", urgent=False)
        wait_until(attention, STEP_TIMEOUT, "the informational attention request")
        wait_until(lambda: not attention(), STEP_TIMEOUT, "the attention request to end")
        # Critical: asked for, and withdrawn once the window has the focus.
        self.notify(panel, title="Critical", urgent=True)
        wait_until(attention, STEP_TIMEOUT, "the critical attention request")
        activate(wid)
        wait_until(lambda: not attention(), STEP_TIMEOUT,
                   "the attention request to be withdrawn on focus")
