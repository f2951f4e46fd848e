"""The bridge as pages see it: what the panel gets back, and what other origins do not."""

import json
import os
import re

from harness import ALLOWED_PORT, PROGRAM, REPO, E2ECase, acl_text, badge_counts, wait_until

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
OPEN_ROUTE = "desktop://open-route"


def missing(key, command):
    return (f"invalid args `{key}` for command `{command}`: "
            f"command {command} missing required key {key}")


def invalid(key, command):
    # The reason after the colon is the JSON reader's own wording.
    return re.compile(re.escape(f"invalid args `{key}` for command `{command}`: ") + r".+")


class Resolves:
    def __init__(self, value=None, check=None):
        self.value, self.check = value, check


class Rejects:
    def __init__(self, text):
        self.text = text


KIT_FILES = {
    "player": "node_modules/lottie-web/build/player/lottie_light.min.js",
    "ui": "shell/offline-ui.js",
    "animation": "shell/offline.json",
}


def kit_files():
    return {name: (REPO / path).read_text(encoding="utf-8") for name, path in KIT_FILES.items()}


def check_kit(test, kit):
    test.assertEqual(list(kit), ["player", "ui", "animation"])
    test.assertEqual(len(kit["player"].encode()), 168394)
    for name, text in kit_files().items():
        test.assertEqual(kit[name], text, f"the kit's {name} differs from the built-in file")
    json.loads(kit["animation"])


def info(autostart=False):
    return {"version": "1.0.1", "platform": "linux", "target": PANEL, "autostart": autostart}


# What the panel's page gets for each call, from http://127.0.0.1:5173.
PANEL_CALLS = [
    ("info", "desktop_info", {}, Resolves(info())),
    ("info ignores members", "desktop_info", {"extra": 1}, Resolves(info())),
    ("target", "desktop_target", {}, Resolves(PANEL)),
    ("target ignores members", "desktop_target", {"ignored": [1, 2]}, Resolves(PANEL)),
    ("offline kit", "desktop_offline_kit", {}, Resolves(check=check_kit)),
    ("offline kit ignores members", "desktop_offline_kit", {"x": True}, Resolves(check=check_kit)),
    ("unread 3", "desktop_set_unread", {"count": 3}, Resolves(None)),
    ("unread 0", "desktop_set_unread", {"count": 0}, Resolves(None)),
    ("unread max", "desktop_set_unread", {"count": 4294967295}, Resolves(None)),
    ("unread as text", "desktop_set_unread", {"count": "3"},
     Rejects(invalid("count", "desktop_set_unread"))),
    ("unread negative", "desktop_set_unread", {"count": -1},
     Rejects(invalid("count", "desktop_set_unread"))),
    ("unread fraction", "desktop_set_unread", {"count": 2.5},
     Rejects(invalid("count", "desktop_set_unread"))),
    ("unread too big", "desktop_set_unread", {"count": 4294967296},
     Rejects(invalid("count", "desktop_set_unread"))),
    ("unread null", "desktop_set_unread", {"count": None},
     Rejects(invalid("count", "desktop_set_unread"))),
    ("unread without count", "desktop_set_unread", {},
     Rejects(missing("count", "desktop_set_unread"))),
    ("notify title only", "desktop_notify", {"payload": {"title": "Hello"}}, Resolves(None)),
    ("notify everything", "desktop_notify",
     {"payload": {"title": "Ada", "body": "Lunch?", "route": "/mail/42", "urgent": True}},
     Resolves(None)),
    ("notify route null, extra members", "desktop_notify",
     {"payload": {"title": "T", "route": None, "colour": "red"}}, Resolves(None)),
    ("notify without title", "desktop_notify", {"payload": {"body": "no title"}},
     Rejects(invalid("payload", "desktop_notify"))),
    ("notify payload not an object", "desktop_notify", {"payload": "Hello"},
     Rejects(invalid("payload", "desktop_notify"))),
    ("notify without payload", "desktop_notify", {},
     Rejects(missing("payload", "desktop_notify"))),
    ("autostart as text", "desktop_set_autostart", {"enabled": "true"},
     Rejects(invalid("enabled", "desktop_set_autostart"))),
    ("autostart without enabled", "desktop_set_autostart", {},
     Rejects(missing("enabled", "desktop_set_autostart"))),
    ("bridge ready", "desktop_bridge_ready", {}, Rejects(acl_text("desktop_bridge_ready"))),
    ("other case", "DESKTOP_INFO", {}, Rejects(acl_text("DESKTOP_INFO"))),
    ("trailing blank", "desktop_info ", {}, Rejects(acl_text("desktop_info "))),
    ("missing last letter", "desktop_inf", {}, Rejects(acl_text("desktop_inf"))),
    ("longer name", "desktop_targets", {}, Rejects(acl_text("desktop_targets"))),
    ("emit an event", "plugin:event|emit", {"event": OPEN_ROUTE, "payload": {"route": "/x"}},
     Rejects(acl_text("plugin:event|emit"))),
    ("emit to a window", "plugin:event|emit_to",
     {"target": "main", "event": OPEN_ROUTE, "payload": {"route": "/x"}},
     Rejects(acl_text("plugin:event|emit_to"))),
]

# Calls that the panel may make, each with valid arguments: from any other origin the
# allow-list alone refuses them.
GUARDED_CALLS = [
    ("desktop_info", {}),
    ("desktop_target", {}),
    ("desktop_notify", {"payload": {"title": "From elsewhere"}}),
    ("desktop_set_unread", {"count": 7}),
    ("desktop_offline_kit", {}),
    ("desktop_set_autostart", {"enabled": True}),
    ("desktop_bridge_ready", {}),
    ("plugin:event|listen", {"event": OPEN_ROUTE, "handler": 1}),
    ("plugin:event|unlisten", {"event": OPEN_ROUTE, "eventId": 1}),
]

# BRENVALE_DESKTOP_URL as a user may set it, and the panel URL that the shell makes of it.
PANEL_URLS = [
    ("padded, with trailing slashes", "  http://127.0.0.1:5173//  ", PANEL),
    ("by host name", "http://localhost:5173", "http://localhost:5173"),
]


class BridgeTest(E2ECase):

    def assertOutcome(self, result, expected):
        if isinstance(expected, Resolves):
            self.assertEqual(result["outcome"], "resolved", result)
            if expected.check:
                expected.check(self, result["value"])
            else:
                self.assertEqual(result.get("value"), expected.value)
                if isinstance(expected.value, dict):
                    self.assertEqual(list(result["value"]), list(expected.value), "field order")
        else:
            self.assertEqual(result["outcome"], "rejected", result)
            self.assertEqual(result["errorType"], "string", result)
            if isinstance(expected.text, re.Pattern):
                self.assertRegex(result["error"], expected.text)
            else:
                self.assertEqual(result["error"], expected.text)

    def assertRawRefused(self, command, result):
        """A call handed straight to the bridge's relay is answered with the refusal."""
        self.assertEqual((result["outcome"], result["resolved"]), ("reply", False), result)
        self.assertEqual(json.loads(result["text"]), acl_text(command), result)

    def test_panel_commands_answer_as_the_table_says(self):
        badge = self.monitor_badge()
        panel = self.start_panel(ALLOWED_PORT)
        self.start_program(panel_url=PANEL)
        load = self.wait_panel_load(panel)
        self.assertEqual(load["ipcInvoke"], "function")
        for name, command, args, expected in PANEL_CALLS:
            with self.subTest(name, command=command, args=args):
                self.assertOutcome(panel.invoke(command, args), expected)
        # The unread counts that were accepted reached the dock badge, in order; the
        # rejected ones did not.
        accepted = [args["count"] for _, command, args, expected in PANEL_CALLS
                    if command == "desktop_set_unread" and isinstance(expected, Resolves)]
        wait_until(lambda: len(badge_counts(badge)) >= len(accepted), 10,
                   "the dock badge updates")
        self.assertEqual(badge_counts(badge), accepted)

    def test_panel_url_from_the_environment(self):
        panel = self.start_panel(ALLOWED_PORT)
        for i, (name, value, url) in enumerate(PANEL_URLS):
            with self.subTest(name, value=value):
                start = len(panel.reports())
                program = self.start_program(env=self.env(value, self.make_dirs(f"user{i}")))
                load = self.wait_panel_load(panel, start=start)
                self.assertEqual(load["href"], url + "/")
                self.assertOutcome(panel.invoke("desktop_target"), Resolves(url))
                program.stop()

    def test_panel_listens_to_open_route(self):
        panel = self.start_panel(ALLOWED_PORT)
        self.start_program(panel_url=PANEL)
        self.wait_panel_load(panel)
        # The page subscribes by itself when it starts.
        listen = panel.wait_kind("listen")
        self.assertEqual((listen["outcome"], listen["type"]), ("resolved", "function"), listen)
        self.assertEqual(panel.command("unlisten", event=OPEN_ROUTE)["outcome"], "resolved")
        again = panel.command("listen", event=OPEN_ROUTE)
        self.assertEqual((again["outcome"], again["type"]), ("resolved", "function"), again)

    def test_panel_switches_launch_at_login(self):
        panel = self.start_panel(ALLOWED_PORT)
        self.start_program(panel_url=PANEL)
        self.wait_panel_load(panel)
        entry = self.autostart_entry()

        self.assertOutcome(panel.invoke("desktop_info"), Resolves(info(autostart=False)))
        self.assertOutcome(panel.invoke("desktop_set_autostart", {"enabled": True}),
                           Resolves(True))
        self.assertTrue(entry.is_file(), f"{entry} was not written")
        exec_line = [line for line in entry.read_text().splitlines()
                     if line.startswith("Exec=")]
        self.assertEqual(exec_line, [f'Exec="{os.path.realpath(PROGRAM)}" --minimized'])
        self.assertOutcome(panel.invoke("desktop_info"), Resolves(info(autostart=True)))

        self.assertOutcome(panel.invoke("desktop_set_autostart", {"enabled": False}),
                           Resolves(False))
        self.assertOutcome(panel.invoke("desktop_info"), Resolves(info(autostart=False)))

    def test_other_origin_is_refused_everything(self):
        badge = self.monitor_badge()
        other = self.start_panel(name="other-origin")
        self.assertNotEqual(other.port, ALLOWED_PORT)
        self.start_program(panel_url=other.origin)
        load = self.wait_panel_load(other)
        # The start screen (a built-in page) got the URL and handed over.
        self.assertEqual(load["href"], other.origin + "/")
        listen = other.wait_kind("listen")
        self.assertEqual((listen["outcome"], listen["error"]),
                         ("rejected", acl_text("plugin:event|listen")))
        for command, args in GUARDED_CALLS:
            with self.subTest(command, how="invoke"):
                self.assertOutcome(other.invoke(command, args), Rejects(acl_text(command)))
            with self.subTest(command, how="raw"):
                self.assertRawRefused(command, other.invoke(command, args, how="raw"))
        # Nothing reached the dispatcher: launch at login was never switched on, and no
        # unread count went to the dock.
        self.assertFalse(self.autostart_entry().exists())
        self.assertEqual(badge_counts(badge), [])

    def test_cross_origin_frame_is_refused_everything(self):
        badge = self.monitor_badge()
        other = self.start_panel(name="frame-origin")
        panel = self.start_panel(ALLOWED_PORT, frames=[other.origin + "/frame.html"])
        self.start_program(panel_url=PANEL)
        self.wait_panel_load(panel)
        frame = other.wait_kind("load", role="frame")
        self.assertEqual(frame["origin"], other.origin)
        for command, args in GUARDED_CALLS:
            with self.subTest(command, how="invoke"):
                result = other.invoke(command, args, role="frame")
                # The page-side bridge may be absent from sub-frames altogether.
                if result["outcome"] != "no-bridge":
                    self.assertOutcome(result, Rejects(acl_text(command)))
            with self.subTest(command, how="raw"):
                # A sub-frame has no relay: a call handed to one reaches nothing.
                result = other.invoke(command, args, role="frame", how="raw")
                self.assertEqual(result["outcome"], "unreachable", result)
        self.assertFalse(self.autostart_entry().exists())
        self.assertEqual(badge_counts(badge), [])
        # The panel around the frame is still served.
        self.assertOutcome(panel.invoke("desktop_target"), Resolves(PANEL))
