"""GNOME Shell 43 for the end-to-end tests: headless, as a Wayland compositor with Xwayland, on
the test's session bus, with the AppIndicator and Dash-to-Dock extensions from Debian and the
tests' probe extension (gnome-shell-probe/), which reports what the shell shows.

What a headless GNOME Shell needs here, all of it the test's own:
- a system bus (DBUS_SYSTEM_BUS_ADDRESS), a dbus-daemon started for it;
- /run/systemd hidden in a mount namespace of its own, so it takes its dummy login manager
  rather than a machine's logind (hence root: a run as another user is skipped);
- a default route (tests/e2e/run gives the suite's network namespace one on lo), without which
  the shell waits for the network;
- GSettings from a key file in its configuration folder: the extensions, the hot corner off, the
  overview not shown at start;
- XAUTHORITY from mutter's own Xwayland authority file, for X11 clients.

The tests act as a user: pointer and keys through mutter's remote-desktop interface
(org.gnome.Mutter.RemoteDesktop), screenshots through org.gnome.Shell.Screenshot (which serves
only named callers: the helper owns org.gnome.Screenshot while it asks).
"""

import json
import os
import re
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from harness import SHOTS, STEP_TIMEOUT, end_process, wait_until

HERE = Path(__file__).resolve().parent
PROBE_UUID = "probe@tests.brenvale.com"
APPINDICATOR = "ubuntu-appindicators@ubuntu.com"
DASH_TO_DOCK = "dash-to-dock@micxgx.gmail.com"
BTN_LEFT = 0x110
SCREEN = (1600, 1000)

# The tests' hands and eyes on the shell's bus, one process for the shell's life: one JSON
# command a line on its standard input, one JSON answer a line on its standard output.
HELPER = r'''
import json, sys, time
from gi.repository import Gio, GLib
bus = Gio.DBusConnection.new_for_address_sync(
    sys.argv[1], Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
    | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
def call(name, path, iface, method, args=None):
    return bus.call_sync(name, path, iface, method, args, None, 0, 20000, None)
RD = "org.gnome.Mutter.RemoteDesktop"
session_path = None
def session(method, args=None):
    global session_path
    if session_path is None:
        session_path = call(RD, "/org/gnome/Mutter/RemoteDesktop", RD, "CreateSession").unpack()[0]
        call(RD, session_path, RD + ".Session", "Start")
    return call(RD, session_path, RD + ".Session", method, args)
def run(command, args):
    if command == "state":
        return json.loads(call("com.brenvale.tests.Probe", "/com/brenvale/tests/Probe",
                               "com.brenvale.tests.Probe", "State").unpack()[0])
    if command == "screenshot":
        call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "RequestName", GLib.Variant("(su)", ("org.gnome.Screenshot", 4)))
        call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
             "org.gnome.Shell.Screenshot", "Screenshot", GLib.Variant("(bbs)", (False, False, args[0])))
        return None
    if command == "scale":
        dc = "org.gnome.Mutter.DisplayConfig"
        serial, monitors, logical, props = call(dc, "/org/gnome/Mutter/DisplayConfig", dc,
                                                "GetCurrentState").unpack()
        (connector, _, _, _), modes, _ = monitors[0]
        current = [m for m in modes if m[6].get("is-current")] or modes
        config = [(0, 0, float(args[0]), 0, True, [(connector, current[0][0], {})])]
        call(dc, "/org/gnome/Mutter/DisplayConfig", dc, "ApplyMonitorsConfig",
             GLib.Variant("(uua(iiduba(ssa{sv}))a{sv})", (serial, 1, config, {})))
        return None
    for step in args:  # "input"
        kind = step[0]
        if kind == "move":  # by this much, from where the pointer is
            session("NotifyPointerMotionRelative", GLib.Variant("(dd)", (float(step[1]), float(step[2]))))
        elif kind == "nudge":
            session("NotifyPointerMotionRelative", GLib.Variant("(dd)", (3.0, 3.0)))
            session("NotifyPointerMotionRelative", GLib.Variant("(dd)", (-3.0, -3.0)))
        elif kind == "button":
            session("NotifyPointerButton", GLib.Variant("(ib)", (step[1], step[2])))
        elif kind == "key":
            session("NotifyKeyboardKeysym", GLib.Variant("(ub)", (step[1], step[2])))
        time.sleep(0.15)
    return None
for line in sys.stdin:
    command, args = json.loads(line)
    try:
        answer = {"ok": run(command, args)}
    except GLib.Error as error:
        answer = {"error": error.message}
    print(json.dumps(answer), flush=True)
'''



def _python():
    return "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"


class GnomeShell:
    """One headless GNOME Shell for a test, on the test's session bus."""

    def __init__(self, case, program, extensions=(APPINDICATOR, DASH_TO_DOCK), monitor=SCREEN):
        if shutil.which("gnome-shell") is None:
            case.fail("gnome-shell is not installed: scripts/bootstrap installs it")
        if os.geteuid() != 0:
            case.skipTest("GNOME Shell needs a mount namespace of its own (run as root)")
        self.case = case
        self.bus = case.bus
        self.root = Path(tempfile.mkdtemp(prefix="brenvale-gnome-"))
        case.addCleanup(shutil.rmtree, self.root, True)
        self.runtime = self.root / "runtime"
        self.runtime.mkdir(mode=0o700)
        config = self.root / "config"
        (config / "glib-2.0" / "settings").mkdir(parents=True)
        enabled = ", ".join(f"'{uuid}'" for uuid in (*extensions, PROBE_UUID))
        (config / "glib-2.0" / "settings" / "keyfile").write_text(
            "[org/gnome/shell]\n"
            f"enabled-extensions=[{enabled}]\n"
            "welcome-dialog-last-shown-version='999'\n"
            "[org/gnome/shell/extensions/dash-to-dock]\n"
            "disable-overview-on-startup=true\n"
            "[org/gnome/desktop/interface]\n"
            "enable-hot-corners=false\n")
        # The user's data folder is the shell's too, as in a session: the program's icon and
        # desktop entry are found by both.
        data = case.dirs["data"]
        shutil.copytree(HERE / "gnome-shell-probe", data / "gnome-shell" / "extensions" / PROBE_UUID)
        # The program's desktop entry, where the shell and the program both find it, before the
        # shell starts: it names the program's notifications by it.
        entry = ("[Desktop Entry]\nType=Application\nName=Brenvale\nIcon=com.brenvale.desktop\n"
                 f"StartupWMClass=com.brenvale.desktop\nExec=\"{program}\"\n")
        (data / "applications").mkdir(parents=True, exist_ok=True)
        (data / "applications" / "com.brenvale.desktop.desktop").write_text(entry)
        self.system_bus = self._system_bus()
        self._hands = None
        self.env = {
            "PATH": os.environ["PATH"], "HOME": str(self.root), "XDG_RUNTIME_DIR": str(self.runtime),
            "XDG_CONFIG_HOME": str(config), "XDG_DATA_HOME": str(data),
            "GSETTINGS_BACKEND": "keyfile", "DBUS_SESSION_BUS_ADDRESS": self.bus,
            "DBUS_SYSTEM_BUS_ADDRESS": self.system_bus, "NO_AT_BRIDGE": "1",
        }
        self._log_path = case.log_dir / "gnome-shell.log"
        self._log = open(self._log_path, "w")
        width, height = monitor
        script = ("mount -t tmpfs none /run/systemd 2>/dev/null || true; "
                  f"exec gnome-shell --headless --wayland --virtual-monitor {width}x{height} "
                  "--sm-disable")
        self.proc = subprocess.Popen(["unshare", "--mount", "--", "sh", "-c", script],
                                     env=self.env, stdout=self._log, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, start_new_session=True)
        case.addCleanup(self._stop)
        wait_until(self._ready, 60, "GNOME Shell and its probe on the bus", interval=0.3)
        self.display, self.xauthority = self._xwayland()
        # Its own notices at start (a session as root, no screen lock) come and go first.
        self.wait_banners_gone()

    def _system_bus(self):
        folder = self.root / "system-bus"
        folder.mkdir()
        self._system = subprocess.Popen(
            ["dbus-daemon", f"--config-file={HERE.parents[0] / 'support' / 'session-bus.conf'}",
             "--nofork", f"--address=unix:dir={folder}", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = self._system.stdout.readline().strip()
        if not address:
            self.case.fail("the shell's system bus did not start")
        return address

    def _stop(self):
        if self._hands is not None:
            self._hands.stdin.close()
            end_process(self._hands)
            self._hands.stdout.close()
            self._hands_log.close()
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, 15)
                self.proc.wait(10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                os.killpg(self.proc.pid, 9)
                self.proc.wait(5)
        self._log.close()
        end_process(self._system)
        self._system.stdout.close()

    def _ready(self):
        if self.proc.poll() is not None:
            self.case.fail(f"gnome-shell ended; see {self._log_path}")
        try:
            self.state()
            return True
        except AssertionError:
            return False

    def _xwayland(self):
        """The public X display mutter started Xwayland on, and its authority file."""
        def found():
            m = re.search(r"Using public X11 display (:\d+)", self._log_path.read_text(errors="replace"))
            auths = sorted(self.runtime.glob(".mutter-Xwaylandauth.*"))
            return (m.group(1), str(auths[0])) if m and auths else None
        return wait_until(found, 30, "mutter's Xwayland display")

    # ---- peers -------------------------------------------------------------------------------

    def _helper(self, command, args=()):
        if self._hands is None:
            self._hands_log = open(self.case.log_dir / "gnome-helper.log", "w")
            self._hands = subprocess.Popen([_python(), "-c", HELPER, self.bus], text=True,
                                           stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                           stderr=self._hands_log)
        self._hands.stdin.write(json.dumps([command, list(args)]) + "\n")
        self._hands.stdin.flush()
        line = self._hands.stdout.readline()
        if not line:
            raise AssertionError(f"the GNOME helper ended; see {self._hands_log.name}")
        answer = json.loads(line)
        if "error" in answer:
            raise AssertionError(f"GNOME helper {command}: {answer['error']}")
        return answer["ok"]

    def state(self):
        """What the shell shows now, as the probe reports it."""
        return self._helper("state")

    def screenshot(self, name):
        SHOTS.mkdir(parents=True, exist_ok=True)
        path = SHOTS / f"{name}.png"
        self._helper("screenshot", [str(path)])
        return path

    def set_scale(self, scale):
        """The monitor's scale, as the display settings set it (for this run of the shell)."""
        self._helper("scale", [scale])

    def input(self, *steps):
        self._helper("input", steps)

    def move_to(self, x, y):
        """The pointer to (x, y), in straight moves from where it is: a detour over the top
        bar would close an open menu."""
        for _ in range(3):
            px, py = self.state()["pointer"]
            if (px, py) == (x, y):
                return
            self.input(("move", x - px, y - py))
        raise AssertionError(f"the pointer did not reach {x}, {y}")

    def click_at(self, x, y, button=BTN_LEFT):
        self.move_to(x, y)
        self.input(("button", button, True), ("button", button, False))

    def click_box(self, box):
        self.click_at(box["x"] + box["w"] // 2, box["y"] + box["h"] // 2)

    def key(self, keysym):
        self.input(("key", keysym, True), ("key", keysym, False))

    # ---- clients -----------------------------------------------------------------------------

    def wayland_env(self, env):
        env = dict(env, WAYLAND_DISPLAY=str(self.runtime / "wayland-0"), GDK_BACKEND="wayland")
        env.pop("DISPLAY", None)
        return env

    def x11_env(self, env):
        env = dict(env, DISPLAY=self.display, XAUTHORITY=self.xauthority, GDK_BACKEND="x11")
        env.pop("WAYLAND_DISPLAY", None)
        return env

    # ---- waiting for what the shell shows ----------------------------------------------------

    def window(self, title, state=None):
        for w in (state or self.state())["windows"]:
            if w["title"] == title:
                return w
        return None

    def wait(self, probe, what, timeout=STEP_TIMEOUT):
        return wait_until(lambda: probe(self.state()), timeout, what, interval=0.2)

    def wait_banners_gone(self, timeout=40):
        """Until no banner shows. GNOME keeps a banner up while the user is idle: the pointer
        moves a little, as a user at the desk does."""
        def gone():
            self.input(("nudge",))
            return self.state()["banner"] is None
        wait_until(gone, timeout, "the banners to go", interval=1.0)

    def wait_banner(self, title, timeout=STEP_TIMEOUT):
        """The box of the banner of the notification `title`, once it shows; the banners before
        it are moved on as a user's pointer does."""
        last = [None]

        def shown():
            state = self.state()
            if state["banner_title"] == title:
                # In place once it has stopped sliding in.
                settled = state["banner"] == last[0] and state["banner"]["y"] >= 0
                last[0] = state["banner"]
                return state["banner"] if settled else None
            if state["banner"] is not None:
                self.input(("nudge",))
            return None
        try:
            return wait_until(shown, timeout, f"the banner of the notification {title!r}",
                              interval=0.3)
        except AssertionError:
            raise AssertionError(f"no banner of {title!r}; the shell had the notifications "
                                 f"{self.state()['notifications']}")

    def ready_banners(self, state=None):
        """GNOME's own "is ready" notifications so far that a user could see: what an attention
        request becomes. One that the window's focus takes away at once (in under half a
        second, before its banner has slid in) is not counted."""
        def seen(n):
            return n["gone"] is None or n["gone"] - n["time"] > 500_000
        return [n for n in (state or self.state())["notifications"]
                if ("is ready" in (n.get("body") or "") or "is ready" in (n.get("title") or ""))
                and seen(n)]
