"""The program on a wlroots desktop: sway 1.7 on its headless backend (software rendering, no
input devices but the virtual keyboard wtype brings), with waybar's tray as the tray host on
the test's bus. The window tiles and takes the focus, Ctrl+W hides it while waybar shows the
tray icon, the icon comes back when waybar restarts, its menu brings the window back, so does a
second launch, and Ctrl+Q quits with status 0.

sway refuses to run as root, so a test run as root starts it as the user nobody, in folders
of its own that nobody owns; the program and waybar reach its socket by its full path."""

import json
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from desktop_peers import WATCHER_NAME, DesktopProgram, TrayItem, wait_watcher_item, watcher_items
from harness import (ALLOWED_PORT, SHOTS, START_TIMEOUT, STEP_TIMEOUT, E2ECase, Pixels,
                     end_process, wait_until)

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
APP_ID = "com.brenvale.desktop"
SCREEN = (1600, 1000)
BAR_HEIGHT = 30


class Sway:
    """A headless sway with its IPC and Wayland sockets, and what clients need to reach it."""

    def __init__(self, case):
        missing = [p for p in ("sway", "swaymsg", "wtype", "grim", "setpriv")
                   if shutil.which(p) is None]
        if missing:
            case.fail(f"{', '.join(missing)} not installed: scripts/bootstrap installs them")
        self.root = Path(tempfile.mkdtemp(prefix="brenvale-sway-"))
        case.addCleanup(shutil.rmtree, self.root, True)
        runtime = self.root / "runtime"
        runtime.mkdir(mode=0o700)
        config = self.root / "config"
        config.write_text(f"output HEADLESS-1 resolution {SCREEN[0]}x{SCREEN[1]}\n")
        command = ["sway", "--config", str(config)]
        if os.geteuid() == 0:
            os.chmod(self.root, 0o755)
            os.chmod(config, 0o644)
            shutil.chown(runtime, "nobody", "nogroup")
            command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                       *command]
        env = {"PATH": os.environ["PATH"], "HOME": str(self.root),
               "XDG_RUNTIME_DIR": str(runtime), "WLR_BACKENDS": "headless",
               "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}
        self._log = open(case.log_dir / "sway.log", "w")
        self.proc = subprocess.Popen(command, env=env, stdout=self._log,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        case.addCleanup(self._stop)

        def sockets():
            if self.proc.poll() is not None:
                case.fail("sway ended; see sway.log")
            ipc = sorted(runtime.glob("sway-ipc.*.sock"))
            wayland = runtime / "wayland-1"
            return (ipc[0], wayland) if ipc and wayland.exists() else None
        self.ipc, self.wayland = wait_until(sockets, 20, "sway's sockets")

    def _stop(self):
        end_process(self.proc)
        self._log.close()

    def client_env(self, env):
        """`env` for a Wayland client of this sway: its socket by full path, no X display."""
        env = dict(env, WAYLAND_DISPLAY=str(self.wayland), SWAYSOCK=str(self.ipc),
                   GDK_BACKEND="wayland")
        env.pop("DISPLAY", None)
        return env

    def _client(self, *command):
        done = subprocess.run(command, env=self.client_env(os.environ), capture_output=True,
                              text=True, timeout=30)
        if done.returncode != 0:
            raise AssertionError(f"{' '.join(command)} failed: {done.stderr.strip()}")
        return done.stdout

    def view(self, app_id):
        """The window sway manages for `app_id`: {focused, width, height}, or None."""
        def find(node):
            if node.get("app_id") == app_id:
                return {"focused": node["focused"], "width": node["rect"]["width"],
                        "height": node["rect"]["height"]}
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = find(child)
                if found:
                    return found
            return None
        return find(json.loads(self._client("swaymsg", "--raw", "--type", "get_tree")))

    def keys(self, *combo):
        """Types a chord with wtype's virtual keyboard: modifiers, then a key. The pauses let
        the focused client take the new keyboard's keymap before the keys, and take the keys
        before the keyboard goes away; without them a chord is now and then lost."""
        *modifiers, key = combo
        args = ["-s", "300"] + [a for m in modifiers for a in ("-M", m)] + ["-k", key]
        args += [a for m in reversed(modifiers) for a in ("-m", m)] + ["-s", "300"]
        self._client("wtype", *args)

    def screenshot(self, name):
        SHOTS.mkdir(parents=True, exist_ok=True)
        path = SHOTS / f"{name}.png"
        self._client("grim", str(path))
        return path


class SwayTest(E2ECase):

    def start_waybar(self, sway, name="waybar"):
        """waybar with only its tray module: the StatusNotifierWatcher and the tray host."""
        config_home = self.tmp / "waybar-config"
        (config_home / "waybar").mkdir(parents=True, exist_ok=True)
        (config_home / "waybar" / "config").write_text(json.dumps({
            "layer": "top", "position": "top", "height": BAR_HEIGHT,
            "modules-right": ["tray"], "tray": {"icon-size": 22, "spacing": 6}}))
        env = sway.client_env(self.env(XDG_CONFIG_HOME=str(config_home)))
        return DesktopProgram(self, name, ["waybar"], WATCHER_NAME, env=env)

    def wait_view(self, sway, what, probe=lambda view: view and view["focused"]):
        return wait_until(lambda: probe(sway.view(APP_ID)), STEP_TIMEOUT, what)

    def assert_icon_in_tray(self, shot):
        """The bar's right end, where waybar puts its tray, shows more than the bar."""
        self.assertGreater(Pixels.from_png(shot, SCREEN[0] - 48, 0, 48, BAR_HEIGHT).colours(), 8,
                           f"no icon in waybar's tray: {shot}")

    def test_waybar_tray_hide_restart_and_hand_over(self):
        sway = Sway(self)
        waybar = self.start_waybar(sway)
        panel = self.start_panel(ALLOWED_PORT)
        program = self.start_program(env=sway.client_env(self.env(PANEL)), name="first")
        self.wait_panel_load(panel)
        info = panel.invoke("desktop_info")
        self.assertEqual(info["outcome"], "resolved", info)

        # Tiled across the output, and focused.
        view = self.wait_view(sway, "the window to be mapped and focused",
                              lambda v: v if v and v["focused"] else None)
        self.assertEqual(view["width"], SCREEN[0], view)
        service, path = wait_watcher_item(self.bus, STEP_TIMEOUT)
        self.assertEqual(path, "/StatusNotifierItem")
        self.assert_icon_in_tray(sway.screenshot("sway-waybar"))

        # A tray host is there, so Ctrl+W hides the window and the program runs on.
        sway.keys("ctrl", "w")
        self.wait_view(sway, "the window to leave sway", lambda v: v is None)
        self.assertTrue(program.running())

        # waybar restarted: the icon registers with it again, and its menu still answers.
        waybar.stop()
        waybar = self.start_waybar(sway, name="waybar-restarted")
        self.assertEqual(wait_watcher_item(self.bus, STEP_TIMEOUT), (service, path))
        self.assert_icon_in_tray(sway.screenshot("sway-waybar-restarted"))
        TrayItem(self.bus, service).click("Open Brenvale")
        self.wait_view(sway, "the window back and focused")

        # Hidden again, a second launch (with the token a launcher gives it) hands over, brings
        # the window back as it was, and ends.
        sway.keys("ctrl", "w")
        self.wait_view(sway, "the window to leave sway", lambda v: v is None)
        start = len(panel.reports())
        second = self.start_program(env=sway.client_env(self.env(
            PANEL, XDG_ACTIVATION_TOKEN="token-from-a-launcher")), name="second")
        self.assertEqual(second.wait_exit(START_TIMEOUT), 0, second.stderr())
        self.wait_view(sway, "the window back and focused")
        self.assertEqual([r for r in panel.reports()[start:] if r.get("kind") == "load"], [],
                         "the hand-over reloaded the panel")

        sway.keys("ctrl", "q")
        self.assertEqual(program.wait_exit(STEP_TIMEOUT), 0, program.stderr())
        wait_until(lambda: not watcher_items(self.bus), STEP_TIMEOUT,
                   "the icon to leave waybar's tray")
