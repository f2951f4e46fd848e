"""Downloads: only the panel's own, into the download folder, never over another file."""

import time
from pathlib import Path

from desktop_peers import NOTIFICATIONS, NOTIFICATIONS_PATH, NotificationPeer
from handlers import DesktopHandlers
from harness import ALLOWED_PORT, E2ECase, wait_until

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"


def attachment_bytes(seed, lines):
    """What the demo panel's /attachment serves (tests/panel/server.py)."""
    return "".join(f"{seed} line {i}\n" for i in range(lines)).encode()


def files_under(folder):
    return sorted(p for p in folder.rglob("*") if p.is_file())


class DownloadTest(E2ECase):

    def setUp(self):
        super().setUp()
        self.downloads = self.dirs["home"] / "Downloads"
        self.handlers = DesktopHandlers(self.dirs)
        self.notifications = NotificationPeer(self.bus, self.log_dir)
        self.addCleanup(self.notifications.stop)

    def start_shell(self, **options):
        panel = self.start_panel(ALLOWED_PORT, **options)
        self.start_program(panel_url=PANEL)
        return panel, self.wait_panel_load(panel)

    def invoke_action(self, notification_id, action):
        self.notifications._gdbus(
            "--dest", NOTIFICATIONS, "--object-path", NOTIFICATIONS_PATH, "--method",
            "org.freedesktop.DBus.Mock.EmitSignal", NOTIFICATIONS, "ActionInvoked", "us",
            f"[<uint32 {notification_id}>, <'{action}'>]")

    def download(self, panel, load, name, seed, lines=2000, **extra):
        url = f"{PANEL}/attachment?name={name}&seed={seed}&lines={lines}"
        for key, value in extra.items():
            url += f"&{key}={value}"
        panel.command("link", page=load["page"], url=url, download="")

    def test_a_cross_origin_frame_writes_nothing_anywhere(self):
        other = self.start_panel(name="frame-origin")
        # (attempt, the frame's work, the server that must have been asked for the file when
        # the frame navigates to it; None when the frame stays and reports its work done)
        attempts = [
            ("blob made by the frame", "blob-download",
             {"name": "evil-blob.txt", "text": "evil-seed"}, None),
            ("link in the frame", "link",
             {"url": other.origin + "/attachment?name=evil-link.txt&seed=evil-seed", "download": ""},
             None),
            ("the frame navigating to it", "leave",
             {"url": other.origin + "/attachment?name=evil-nav.txt&seed=evil-seed"}, other),
            ("the panel's attachment from the frame", "link",
             {"url": PANEL + "/attachment?name=evil-panel.txt&seed=evil-seed", "download": ""},
             "panel"),
        ]
        # One frame each: a frame that navigated away may take no more work.
        panel, load = self.start_shell(
            frames=[f"{other.origin}/frame.html?n={i}" for i in range(len(attempts))])
        frames = {}
        wait_until(lambda: len({r["href"] for r in other.of_kind("load", role="frame")}) >= len(attempts),
                   20, "every frame to load")
        for record in other.of_kind("load", role="frame"):
            frames[int(record["href"].split("n=")[1].rstrip("/"))] = record["page"]
        for i, (name, op, fields, asked) in enumerate(attempts):
            with self.subTest(name):
                other.queue(op, role="frame", page=frames[i], **fields)
                if asked is not None:
                    server = panel if asked == "panel" else asked
                    server.wait_request(lambda r, n=fields["url"].split("name=")[1].split("&")[0]:
                                        n in r.get("path", ""), what=f"the request for {name}")
                else:
                    other.wait_kind("result", role="frame", page=frames[i])
        time.sleep(4)
        written = [p for p in files_under(self.tmp)
                   if "evil" in p.name or (p.stat().st_size < 1_000_000 and b"evil-seed" in p.read_bytes())]
        self.assertEqual(written, [])
        self.assertEqual(files_under(self.downloads) if self.downloads.exists() else [], [])
        self.assertEqual(self.notifications.calls(), [])

    def test_the_panels_download_never_replaces_a_file(self):
        self.downloads.mkdir(mode=0o755)
        precious = self.downloads / "notes.txt"
        precious.write_bytes(b"the user's own notes\n")
        monitor = self.monitor_badge()
        panel, load = self.start_shell()

        expected = {}
        for n, seed in enumerate(("first", "second"), start=1):
            with self.subTest(seed):
                self.download(panel, load, "notes.txt", seed)
                saved = self.downloads / f"notes ({n}).txt"
                expected[saved] = attachment_bytes(seed, 2000)
                wait_until(lambda: saved.exists(), 20, f"{saved.name} in the download folder")
                calls = self.notifications.wait_calls(n)
                self.assertEqual((calls[-1]["summary"], calls[-1]["body"]),
                                 ("Download complete", saved.name))
                self.assertEqual(calls[-1]["actions"],
                                 ["default", "Open", "show-in-folder", "Show in folder"])

        self.assertEqual(precious.read_bytes(), b"the user's own notes\n")
        for saved, content in expected.items():
            self.assertEqual(saved.read_bytes(), content, saved.name)
        self.assertEqual(files_under(self.downloads), sorted([precious, *expected]))

        with self.subTest("the dock's progress bar came and went"):
            text = monitor.text()
            self.assertIn("progress-visible", text)
            last = text.rsplit('string "progress-visible"', 1)[1]
            self.assertIn("boolean false", last.split("\n")[1])

        with self.subTest("Open"):
            self.invoke_action(2, "default")
            opened = self.handlers.wait_calls("opener", 1)
            self.assertEqual(opened, [str(self.downloads / "notes (2).txt")])

    def test_a_failed_download_leaves_nothing_behind(self):
        panel, load = self.start_shell()
        self.download(panel, load, "broken.txt", "cut", lines=200000, fail=1)
        calls = self.notifications.wait_calls(1)
        self.assertEqual((calls[0]["summary"], calls[0]["body"]), ("Download failed", "broken.txt"))
        self.assertEqual(calls[0]["actions"][2:], [], "no buttons for a file that is not there")
        time.sleep(1)
        self.assertEqual(files_under(self.downloads) if self.downloads.exists() else [], [])
