"""The program as a Wayland client of a real compositor: weston, nested in the suite's X server
through its X11 backend (which gives it a seat with a keyboard and a pointer, as a desktop
session has), with GDK on its Wayland backend and no X display in the program's environment.
Start, the panel and the bridge, a second launch with an activation token, Ctrl+W (the window
minimised, the program running on) and a hand-over that brings it back focused, Ctrl+Q and
SIGTERM with status 0, the window's size across starts; and, as in every test, no GTK or GLib critical
on standard error (without a tray host GTK's X11 tray icon used to print some here)."""

import json
import os
import shutil
import signal
import subprocess

from harness import (ALLOWED_PORT, START_TIMEOUT, STEP_TIMEOUT, E2ECase, _run, wait_until)

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
SOCKET = "brenvale-wayland"


class WaylandTest(E2ECase):

    def setUp(self):
        super().setUp()
        if shutil.which("weston") is None:
            self.fail("weston is not installed: scripts/bootstrap installs it")
        runtime = self.dirs["runtime"]
        self._weston_log = open(self.log_dir / "weston.log", "w")
        self.weston = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", f"--socket={SOCKET}", "--idle-time=0",
             "--width=1600", "--height=1000"],
            env=dict(os.environ, XDG_RUNTIME_DIR=str(runtime)), stdout=self._weston_log,
            stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.addCleanup(self._stop_weston)
        wait_until(lambda: (runtime / SOCKET).exists() or self.weston.poll() is not None, 20,
                   "weston's socket")
        self.assertIsNone(self.weston.poll(), "weston ended; see weston.log")

    def _stop_weston(self):
        if self.weston.poll() is None:
            self.weston.terminate()
            try:
                self.weston.wait(5)
            except subprocess.TimeoutExpired:
                self.weston.kill()
        self._weston_log.close()

    def wayland_env(self, **extra):
        env = self.env(PANEL, WAYLAND_DISPLAY=SOCKET, GDK_BACKEND="wayland", **extra)
        env.pop("DISPLAY", None)
        return env

    def state(self):
        path = self.dirs["config"] / "com.brenvale.desktop" / ".window-state.json"
        return json.loads(path.read_text())["main"]

    def start_shell(self, name):
        panel_start = len(self.panel.reports())
        program = self.start_program(env=self.wayland_env(), name=name)
        load = self.wait_panel_load(self.panel, start=panel_start)
        listen = self.panel.wait_kind("listen", page=load["page"], timeout=START_TIMEOUT)
        self.assertEqual(listen["outcome"], "resolved", listen)
        self.page = load["page"]
        return program

    def inner_width(self):
        return self.panel.command("facts", page=self.page)["value"]["innerWidth"]

    def weston_window(self):
        found = _run(["xdotool", "search", "--onlyvisible", "--class", "weston"]).stdout.split()
        return found[0] if found else None

    def test_start_bridge_handover_quit_and_size_across_starts(self):
        self.panel = self.start_panel(ALLOWED_PORT)
        program = self.start_shell("first")

        info = self.panel.invoke("desktop_info")
        self.assertEqual(info["outcome"], "resolved", info)
        self.assertEqual(info["value"]["platform"], "linux")

        # A second launch hands over, with the token its launcher gave it, and ends.
        second = self.start_program(env=self.wayland_env(XDG_ACTIVATION_TOKEN="token-from-a-launcher"),
                                    name="second")
        self.assertEqual(second.wait_exit(START_TIMEOUT), 0, second.stderr())
        self.assertTrue(program.running())

        # Keys typed into weston's window go to the focused Wayland client. Ctrl+W closes the
        # window: with no tray host it is minimised, and the program runs on; a hand-over still
        # ends with status 0. (Whether the compositor gives the focus back is its call: weston
        # honours only tokens it issued itself, and a test has no launcher to get one from.)
        window = wait_until(self.weston_window, STEP_TIMEOUT, "weston's window")
        _run(["xdotool", "windowactivate", "--sync", window])
        _run(["xdotool", "key", "--clearmodifiers", "ctrl+w"])
        with self.assertRaises(subprocess.TimeoutExpired):
            program.proc.wait(2)
        third = self.start_program(env=self.wayland_env(XDG_ACTIVATION_TOKEN="token-2"),
                                   name="third")
        self.assertEqual(third.wait_exit(START_TIMEOUT), 0, third.stderr())
        # SIGTERM, as a session ending sends it, is a quit.
        program.proc.send_signal(signal.SIGTERM)
        self.assertEqual(program.wait_exit(STEP_TIMEOUT), 0, program.stderr())
        first_size = (self.state()["width"], self.state()["height"])
        self.assertGreater(first_size[0], 0)

        # Started again it has the same size; Ctrl+plus zooms the page a step; Ctrl+Q, typed
        # through weston into the new window (focused as it maps), quits with status 0.
        again = self.start_shell("again")
        _run(["xdotool", "windowactivate", "--sync", window])
        width = self.inner_width()
        _run(["xdotool", "key", "--clearmodifiers", "ctrl+plus"])
        wait_until(lambda: abs(self.inner_width() - width / 1.1) <= 2, STEP_TIMEOUT,
                   "the page zoomed to 110 %")
        _run(["xdotool", "key", "--clearmodifiers", "ctrl+q"])
        self.assertEqual(again.wait_exit(STEP_TIMEOUT), 0, again.stderr())
        self.assertEqual((self.state()["width"], self.state()["height"]), first_size)
        zoom = self.dirs["config"] / "com.brenvale.desktop" / ".zoom-level.json"
        self.assertEqual(json.loads(zoom.read_text()), {"percent": 110})
