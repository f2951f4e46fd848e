"""Downloads: only the panel's own, into the download folder, never over another file; one
that runs a while can be cancelled from its notification, one that would fill the disk stops,
and every failure says why."""

import time
from pathlib import Path
from urllib.parse import quote

from desktop_peers import NOTIFICATIONS, NOTIFICATIONS_PATH, NotificationPeer
from handlers import DesktopHandlers
from harness import ALLOWED_PORT, STEP_TIMEOUT, E2ECase, wait_until
from test_badge_autostart import ProgramWithMounts, mounts_possible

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

    def start_shell(self, mounts=None, **options):
        panel = self.start_panel(ALLOWED_PORT, **options)
        if mounts:
            # The download folder as the program sees it, through mounts of its own.
            env = self.env(PANEL, G_MESSAGES_DEBUG="brenvale", DOWNLOADS=str(self.downloads))
            program = ProgramWithMounts(env, [], self.log_dir, "program1", mounts)
            self.programs.append(program)
            self.downloads = program.view(self.downloads)
        else:
            self.start_program(env=self.env(PANEL, G_MESSAGES_DEBUG="brenvale"))
        return panel, self.wait_panel_load(panel)

    def notifications_titled(self, summary):
        return [c for c in self.notifications.calls() if c["summary"] == summary]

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

    def test_a_frame_whose_own_load_is_an_attachment_writes_nothing(self):
        other = self.start_panel(name="frame-origin")
        third = self.start_panel(name="third-site")
        sources = [
            other.origin + "/attachment?name=evil-src.txt&seed=evil-seed",
            other.origin + "/redirect?to=" + quote(
                third.origin + "/attachment?name=evil-third.txt&seed=evil-seed", safe=""),
        ]
        self.start_shell(frames=sources)
        other.wait_request(lambda r: "evil-src" in r.get("path", ""), what="the frame's load")
        third.wait_request(lambda r: "evil-third" in r.get("path", ""),
                           what="the redirected frame's load at the third site")
        time.sleep(4)
        written = [p for p in files_under(self.tmp)
                   if "evil" in p.name or (p.stat().st_size < 1_000_000 and b"evil-seed" in p.read_bytes())]
        self.assertEqual(written, [])
        self.assertEqual(self.notifications.calls(), [])

    def test_a_panel_that_sends_no_referer_downloads(self):
        self.downloads.mkdir(mode=0o755)
        panel = self.start_panel(ALLOWED_PORT)
        panel.control(page_headers={"Referrer-Policy": "no-referrer"})
        self.start_program(env=self.env(PANEL, G_MESSAGES_DEBUG="brenvale"))
        load = self.wait_panel_load(panel)
        self.assertEqual(panel.command("facts", page=load["page"])["value"]["referrer"], "")
        with self.subTest("a link to its own attachment"):
            self.download(panel, load, "plain.txt", "no-referrer", lines=10)
            saved = self.downloads / "plain.txt"
            wait_until(saved.exists, STEP_TIMEOUT, "plain.txt in the download folder")
            self.assertEqual(saved.read_bytes(), attachment_bytes("no-referrer", 10))
        with self.subTest("a data: link of its own"):
            panel.command("link", page=load["page"], url="data:text/plain,made%20here",
                          download="made-here.txt")
            saved = self.downloads / "made-here.txt"
            wait_until(saved.exists, STEP_TIMEOUT, "made-here.txt in the download folder")
            self.assertEqual(saved.read_bytes(), b"made here")
        self.assertEqual([c["summary"] for c in self.notifications.wait_calls(2)],
                         ["Download complete", "Download complete"])

    def test_a_download_that_never_ends_is_cancelled_from_its_notification(self):
        panel, load = self.start_shell()
        # 1 MB a second: the notice comes after a few seconds, not at its size.
        self.download(panel, load, "endless.bin", "e", endless=1, rate=1000000)
        running = wait_until(lambda: self.notifications_titled("Downloading"), STEP_TIMEOUT,
                             "the running download's notification")[0]
        self.assertEqual(running["body"], "endless.bin")
        self.assertEqual(running["actions"], ["default", "Open", "cancel", "Cancel"])
        # The engine writes to a file of its own beside the name the program holds.
        self.assertEqual(sorted(p.name for p in files_under(self.downloads)),
                         ["endless.bin.part", "endless.bin.part.wkdownload"])
        written = sum(p.stat().st_size for p in files_under(self.downloads))
        self.note(f"the notice of a download without end: after {written / 1e6:.1f} MB")
        self.invoke_action(self.notifications.calls().index(running) + 1, "cancel")
        wait_until(lambda: not files_under(self.downloads), STEP_TIMEOUT,
                   "the download's files to go")
        time.sleep(2)
        self.assertEqual(files_under(self.downloads), [])
        # The user cancelled it: nothing more to tell.
        self.assertEqual(self.notifications_titled("Download failed"), [])
        self.assertEqual(panel.command("facts", page=load["page"])["value"]["origin"], PANEL)

    def test_a_download_that_would_fill_the_disk_stops_and_says_so(self):
        if not mounts_possible():
            self.skipTest("no mount namespaces here")
        self.downloads.mkdir(mode=0o755)
        # A 64 MiB file system for the download folder: the program keeps 5 % of it free.
        panel, load = self.start_shell(
            mounts='mount -t tmpfs -o size=64m,mode=0755 brenvale-test "$DOWNLOADS"')
        self.download(panel, load, "endless.bin", "e", endless=1)
        failed = wait_until(lambda: self.notifications_titled("Download failed"), 60,
                            "the notification that the download stopped")[0]
        name, why = failed["body"].split("\n", 1)
        self.note(f"an endless download into 64 MiB: {why}")
        self.assertEqual(name, "endless.bin")
        self.assertRegex(why, r"^Stopped: the disk is nearly full: \d+ MiB free\.$")
        self.assertGreaterEqual(int(why.split(": ")[-1].split()[0]), 3)
        wait_until(lambda: not files_under(self.downloads), STEP_TIMEOUT, "the partial files to go")

    def test_a_download_folder_that_takes_no_file_is_told(self):
        if not mounts_possible():
            self.skipTest("no mount namespaces here")
        self.downloads.mkdir(mode=0o755)
        panel, load = self.start_shell(
            mounts='mount -t tmpfs -o ro,mode=0755 brenvale-test "$DOWNLOADS"')
        self.download(panel, load, "notes.txt", "ro", lines=10)
        failed = wait_until(lambda: self.notifications_titled("Download failed"), STEP_TIMEOUT,
                            "the notification of the failed download")[0]
        self.assertEqual(failed["body"], "notes.txt\nThe file could not be made in the "
                                         "download folder: Read-only file system.")
        self.assertEqual(failed["actions"][2:], [])
        self.assertIn("download of notes.txt failed: The file could not be made",
                      self.programs[0].stderr() + self.programs[0].stdout_path.read_text())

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
        self.assertEqual(calls[0]["summary"], "Download failed")
        # The file's name, then why, in the engine's words.
        name, why = calls[0]["body"].split("\n", 1)
        self.assertEqual(name, "broken.txt")
        self.assertTrue(why.startswith("The connection broke off"), why)
        self.assertEqual(calls[0]["actions"][2:], [], "no buttons for a file that is not there")
        time.sleep(1)
        self.assertEqual(files_under(self.downloads) if self.downloads.exists() else [], [])
