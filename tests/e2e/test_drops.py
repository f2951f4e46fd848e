"""Files and links dropped on the window, end to end: a real drag from another X client
(drag_source.py, a GTK window offering a file as a file manager does, or a link as a browser
does) dropped with real pointer events. Outside the page's drop zones the panel stays where it
is and nothing is opened anywhere; on a drop zone the page gets the drop."""

import os
import subprocess
import time

from covers import activate
from handlers import DesktopHandlers
from harness import ALLOWED_PORT, E2ECase, end_process, wait_until, window_info

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
DRAG_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drag_source.py")
DEBIAN_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"
SOURCE_TITLE = "brenvale-e2e-drag-source"
SOURCE_AT = (1680, 20)


def xdotool(*args):
    subprocess.run(["xdotool", *args], capture_output=True, timeout=20, check=True)


class DragSource:
    def __init__(self, log_dir, files):
        self._err = open(log_dir / "drag-source.log", "w")
        self.out_path = log_dir / "drag-source.out"
        self._out = open(self.out_path, "w")
        self.proc = subprocess.Popen([DEBIAN_PYTHON, DRAG_SOURCE, "--title", SOURCE_TITLE,
                                      "--at", "%d,%d" % SOURCE_AT, *map(str, files)],
                                     stdout=self._out, stderr=self._err)
        wait_until(lambda: "ready" in self.out_path.read_text(), 15, "the drag source window")
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{SOURCE_TITLE}$"],
                             capture_output=True, text=True, timeout=10).stdout.split()
        self.wid = int(out[0])

    def sent(self):
        return self.out_path.read_text().count("sent")

    def drag_to(self, x, y):
        """Presses on the source, moves in steps to (x, y) and lets go there."""
        info = window_info(self.wid)
        sx, sy = info["x"] + info["width"] // 2, info["y"] + info["height"] // 2
        activate(self.wid)
        xdotool("mousemove", str(sx), str(sy))
        xdotool("mousedown", "1")
        steps = 12
        for i in range(1, steps + 1):
            xdotool("mousemove", str(sx + (x - sx) * i // steps), str(sy + (y - sy) * i // steps))
            time.sleep(0.08)
        time.sleep(0.5)  # the target answers the last position
        xdotool("mouseup", "1")

    def stop(self):
        end_process(self.proc)
        self._err.close()
        self._out.close()


class DropTest(E2ECase):

    def test_a_file_or_link_dropped_on_the_window_leaves_the_panel_in_place(self):
        handlers = DesktopHandlers(self.dirs)
        dropped = self.tmp / "notes.txt"
        dropped.write_text("dropped on the panel\n")
        panel = self.start_panel(ALLOWED_PORT)
        program = self.start_program(env=self.env(PANEL, G_MESSAGES_DEBUG="brenvale"))
        load = self.wait_panel_load(panel)
        wid = self.wait_viewable(program)
        panel.wait_kind("painted", page=load["page"])
        places = panel.command("playground", page=load["page"])["value"]
        info = window_info(wid)
        # Outside every drop zone: the header, and the middle of the page.
        spots = [(info["width"] // 2, 30), (info["width"] // 2, info["height"] * 2 // 3)]

        # (what is dragged, as the drag source offers it)
        for what, item in (("a file", dropped), ("a web link", "https://example.org/dropped")):
            source = DragSource(self.log_dir, [item])
            try:
                for spot in spots:
                    with self.subTest(what, spot=spot):
                        sent = source.sent()
                        source.drag_to(info["x"] + spot[0], info["y"] + spot[1])
                        wait_until(lambda: source.sent() > sent, 10, "the window to take the drop")
                        time.sleep(3)
                        facts = panel.command("facts", page=load["page"])["value"]
                        self.assertEqual(facts["origin"], PANEL)
                        self.assertEqual(len(panel.of_kind("load")), 1, "the panel was reloaded")
                        self.assertEqual(panel.of_kind("drop"), [])
                        for handler in ("browser", "opener", "mail"):
                            self.assertEqual(handlers.calls(handler), [], handler)
            finally:
                source.stop()
        self.assertIn("navigation refused (a drop on the window): https://example.org/dropped",
                      program.stdout_path.read_text())

        # On the page's own drop zone the page gets the drop. (WebKitGTK 2.50 shows a page
        # no dropped file's content: its list of files stays empty.)
        source = DragSource(self.log_dir, [dropped])
        self.addCleanup(source.stop)
        zone = places["drop-zone"]
        source.drag_to(info["x"] + int(zone["left"] + zone["width"] / 2),
                       info["y"] + int(zone["top"] + zone["height"] / 2))
        drop = panel.wait_kind("drop", page=load["page"])
        self.assertIn("text/uri-list", drop["types"], drop)
        self.assertEqual(len(panel.of_kind("load")), 1)
