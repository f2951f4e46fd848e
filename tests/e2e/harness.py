"""The end-to-end harness: the real brenvale-desktop under X, driven through the demo panel.

Each test gets its own world: temporary XDG_CONFIG_HOME / XDG_RUNTIME_DIR (mode 0700),
XDG_CACHE_HOME / XDG_DATA_HOME and HOME, and its own session bus (a dbus-daemon started for
the test). The demo panel servers (tests/panel/server.py) report back what their pages saw;
xdotool and xwininfo tell whether the window is mapped; ImageMagick's import takes the
screenshots.

The run script (tests/e2e/run) provides DISPLAY (Xvfb with openbox) and sets
BRENVALE_E2E_PROGRAM, BRENVALE_E2E_SHOTS and BRENVALE_E2E_LOGS.
"""

import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
SERVER = REPO / "tests" / "panel" / "server.py"
# The tests' bus configuration: no service folder, so only the peers a test starts are on it.
BUS_CONFIG = REPO / "tests" / "support" / "session-bus.conf"
PROGRAM = Path(os.environ.get("BRENVALE_E2E_PROGRAM", REPO / "build" / "brenvale-desktop"))
SHOTS = Path(os.environ.get("BRENVALE_E2E_SHOTS", PROGRAM.parent / "e2e-shots"))
LOGS = Path(os.environ.get("BRENVALE_E2E_LOGS", PROGRAM.parent / "e2e-logs"))

ALLOWED_PORT = 5173          # the development origin that the allow-list grants
WINDOW_TITLE = "Brenvale"

# Generous bounds: a cold start of the program with its web processes takes a few seconds
# on a loaded two-core machine.
START_TIMEOUT = 45.0
STEP_TIMEOUT = 20.0


class WaitTimeout(AssertionError):
    pass


def wait_until(probe, timeout, what, interval=0.1):
    """Polls `probe` until it returns something truthy; returns that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise WaitTimeout(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def end_process(proc, grace=5):
    """SIGTERM, then SIGKILL when it has not ended within `grace` seconds."""
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(grace)


# ---- the program's standard error ----------------------------------------------------------

# GLib's log lines: "(prgname:pid): Domain-LEVEL **: hh:mm:ss.mmm: message".
LOG_LINE = re.compile(r"^\((?P<process>[^()\n]*):(?P<pid>\d+)\): (?P<domain>[\w.-]+)-"
                      r"(?P<level>CRITICAL|WARNING) \*\*: (?:[\d:.]+: )?(?P<text>.*)$", re.M)
# The toolkit's own domains: a warning from one of them is a fault of the program's use of it.
# A critical from any domain is one. Warnings of the program's own domain, which it always
# writes, report failures it carries on from (a test's fault injection among them) and are left
# to the tests that cause them (test_faults_input.py checks one appears unasked).
TOOLKIT_DOMAIN = re.compile(r"^(Gtk|Gdk|GdkPixbuf|GLib(-\w+)?|Pango|Atk|libdbusmenu.*|dbusmenu.*)$")

# Messages of the engine's own that the program cannot prevent: (domain, text pattern, why).
KNOWN_ENGINE_MESSAGES = [
    ("libsoup", r"async_send_request_return_result: assertion 'item->task != NULL' failed",
     "libsoup 3.2 in the engine's network process, when a request whose connection the "
     "server closed unanswered is cancelled at the same moment (the connection watch's probe "
     "of an unreachable API); the page sees the same failed probe either way"),
]


def toolkit_complaints(stderr_text):
    """The GTK and GLib criticals and warnings in a program's standard error that are not
    known engine messages, as the lines themselves."""
    found = []
    for m in LOG_LINE.finditer(stderr_text):
        domain, level, text = m.group("domain"), m.group("level"), m.group("text")
        if level == "WARNING" and not TOOLKIT_DOMAIN.match(domain):
            continue
        if any(domain == known_domain and re.search(pattern, text)
               for known_domain, pattern, _ in KNOWN_ENGINE_MESSAGES):
            continue
        found.append(m.group(0))
    return found


def acl_text(command):
    return f"Command {command} not allowed by ACL"


# ---- the demo panel -------------------------------------------------------------------------


class PanelServer:
    """One demo panel server process, with the page's reports gathered as they come."""

    def __init__(self, log_dir, port=0, host="127.0.0.1", name="panel"):
        self.host = host
        self.name = name
        self._log = open(log_dir / f"{name}-server.log", "w")
        self.proc = subprocess.Popen(
            [sys.executable, str(SERVER), "--host", host, "--port", str(port)],
            stdout=subprocess.PIPE, stderr=self._log, text=True)
        ready, _, _ = select.select([self.proc.stdout], [], [], 15)
        line = self.proc.stdout.readline().strip() if ready else ""
        if not line.isdigit():
            self.stop()
            raise RuntimeError(f"the demo panel did not start on {host}:{port} "
                               f"(is the port in use?); see {self._log.name}")
        self.port = int(line)
        self.origin = f"http://{host}:{self.port}"
        self._reports = []
        self._requests = []

    # HTTP to the server's control paths
    def _http(self, method, path, body=None, timeout=30):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.origin + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=timeout) as resp:
            return json.loads(resp.read().decode() or "null")

    def control(self, **change):
        return self._http("POST", "/__control", change)

    def set_options(self, **options):
        return self.control(options=options)

    def _pull(self, kind, items, wait):
        answer = self._http("GET", f"/__{kind}?since={len(items)}&wait={wait:.1f}",
                            timeout=wait + 10)
        items.extend(answer["reports"])
        return items

    def reports(self, wait=0.0):
        return self._pull("reports", self._reports, wait)

    def requests(self, wait=0.0):
        return self._pull("requests", self._requests, wait)

    def _wait(self, pull, match, timeout, what, start):
        deadline = time.monotonic() + timeout
        seen = 0
        while True:
            items = pull(0)
            for rec in items[max(start, seen):]:
                if match(rec):
                    return rec
            seen = len(items)
            left = deadline - time.monotonic()
            if left <= 0:
                raise WaitTimeout(f"timed out after {timeout:.0f} s waiting for {what} "
                                  f"from {self.origin}")
            pull(min(left, 2.0))

    def wait_report(self, match, timeout=STEP_TIMEOUT, what="a report", start=0):
        return self._wait(self.reports, match, timeout, what, start)

    def wait_request(self, match, timeout=STEP_TIMEOUT, what="a request", start=0):
        return self._wait(self.requests, match, timeout, what, start)

    def wait_kind(self, kind, timeout=STEP_TIMEOUT, role="main", start=0, **fields):
        def match(rec):
            return (rec.get("kind") == kind and rec.get("role") == role
                    and all(rec.get(k) == v for k, v in fields.items()))
        detail = f" with {fields}" if fields else ""
        return self.wait_report(match, timeout, f"a {role} '{kind}' report{detail}", start)

    def of_kind(self, kind, role="main"):
        return [r for r in self.reports() if r.get("kind") == kind and r.get("role") == role]

    def queue(self, op, role="main", page=None, **fields):
        """Hands a page one piece of work without waiting for it; returns the command's id."""
        return self._http("POST", "/__command", dict(fields, op=op, role=role, page=page))["id"]

    def command(self, op, role="main", page=None, timeout=STEP_TIMEOUT, **fields):
        """Hands a page (any of its role, or the one with this page id) one piece of work and
        returns the page's report of its outcome."""
        cmd_id = self.queue(op, role, page, **fields)
        return self.wait_report(lambda r: r.get("kind") == "result" and r.get("id") == cmd_id,
                                timeout, f"the {role} page to run {op} {fields}")

    def invoke(self, command, args=None, role="main", how="invoke"):
        return self.command(how, role=role, command=command, args={} if args is None else args)

    def stop(self):
        end_process(self.proc)
        if self.proc.stdout:
            self.proc.stdout.close()
        self._log.close()


# ---- the program ----------------------------------------------------------------------------


class Program:
    """One run of brenvale-desktop in its own process group; `path` runs a copy of it."""

    def __init__(self, env, args, log_dir, name, path=None):
        self.args = list(args)
        self.stdout_path = log_dir / f"{name}.stdout"
        self.stderr_path = log_dir / f"{name}.stderr"
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen([str(path or PROGRAM), *self.args], env=env, stdout=out,
                                         stderr=err, stdin=subprocess.DEVNULL,
                                         start_new_session=True)
        self.pid = self.proc.pid

    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise WaitTimeout(f"brenvale-desktop {self.args} still runs after {timeout:.0f} s")

    def stderr(self):
        try:
            return self.stderr_path.read_text(errors="replace")
        except OSError:
            return ""

    def stop(self):
        """SIGTERM, then SIGKILL; then whatever is left of its process group (web processes)."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        return self.proc.returncode


# ---- the session bus ------------------------------------------------------------------------


class BusMonitor:
    """dbus-monitor on the test's bus, for the signals that one match rule selects."""

    def __init__(self, address, match, path):
        self.path = path
        self._out = open(path, "w")
        self.proc = subprocess.Popen(["dbus-monitor", "--address", address, match],
                                     stdout=self._out, stderr=subprocess.STDOUT)
        # It reports its own name first, once it is connected and listening.
        wait_until(lambda: "NameAcquired" in self.text() or self.proc.poll() is not None, 10,
                   "dbus-monitor to connect")

    def text(self):
        return self.path.read_text(errors="replace")

    def stop(self):
        end_process(self.proc)
        self._out.close()


LAUNCHER_ENTRY = "type='signal',interface='com.canonical.Unity.LauncherEntry'"

# python3-dbusmock belongs to Debian's own Python.
DEBIAN_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"
NOTIFICATIONS = "org.freedesktop.Notifications"
NOTIFICATIONS_PATH = "/org/freedesktop/Notifications"


class NotificationServer:
    """A notification server on the test's bus (python3-dbusmock's notification daemon)."""

    def __init__(self, address, log_dir):
        self.address = address
        self.log = log_dir / "notification-server.calls"
        self._err = open(log_dir / "notification-server.log", "w")
        self.proc = subprocess.Popen(
            [DEBIAN_PYTHON, "-m", "dbusmock", "--template", "notification_daemon",
             "-l", str(self.log)],
            env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address),
            stdout=subprocess.DEVNULL, stderr=self._err)
        wait_until(self._owns_name, 15, "the notification server on the bus", interval=0.2)

    def _gdbus(self, *args):
        return _run(["gdbus", "call", "--address", self.address, *args]).stdout

    def _owns_name(self):
        if self.proc.poll() is not None:
            raise RuntimeError("the notification server ended; see " + self._err.name)
        return "true" in self._gdbus("--dest", "org.freedesktop.DBus", "--object-path",
                                     "/org/freedesktop/DBus", "--method",
                                     "org.freedesktop.DBus.NameHasOwner", NOTIFICATIONS)

    def shown(self):
        """The Notify calls so far, as logged lines; the n-th one got the id n."""
        try:
            lines = self.log.read_text(errors="replace").splitlines()
        except OSError:
            return []
        return [line for line in lines if re.match(r"^\S+ Notify ", line)]

    def click(self, notification_id):
        """What the server sends when the user clicks the notification itself."""
        self._gdbus("--dest", NOTIFICATIONS, "--object-path", NOTIFICATIONS_PATH, "--method",
                    "org.freedesktop.DBus.Mock.EmitSignal", NOTIFICATIONS, "ActionInvoked",
                    "us", f"[<uint32 {notification_id}>, <'default'>]")

    def stop(self):
        end_process(self.proc)
        self._err.close()


class LoginManager:
    """A login manager (python3-dbusmock's logind) on the bus the program takes for its system
    bus; it tells of sleep and wake-up as logind does, with PrepareForSleep."""

    NAME = "org.freedesktop.login1"

    def __init__(self, address, log_dir):
        self.address = address
        self._err = open(log_dir / "login-manager.log", "w")
        self.proc = subprocess.Popen(
            [DEBIAN_PYTHON, "-m", "dbusmock", "--system", "--template", "logind"],
            env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address),
            stdout=subprocess.DEVNULL, stderr=self._err)
        wait_until(self._owns_name, 15, "the login manager on the bus", interval=0.2)

    def _owns_name(self):
        if self.proc.poll() is not None:
            raise RuntimeError("the login manager ended; see " + self._err.name)
        out = _run(["gdbus", "call", "--address", self.address, "--dest", "org.freedesktop.DBus",
                    "--object-path", "/org/freedesktop/DBus", "--method",
                    "org.freedesktop.DBus.NameHasOwner", self.NAME]).stdout
        return "true" in out

    def prepare_for_sleep(self, going_to_sleep):
        """PrepareForSleep(true) before the machine sleeps, (false) once it has woken."""
        _run(["gdbus", "call", "--address", self.address, "--dest", self.NAME, "--object-path",
              "/org/freedesktop/login1", "--method", "org.freedesktop.DBus.Mock.EmitSignal",
              "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
              f"[<{'true' if going_to_sleep else 'false'}>]"])

    def stop(self):
        end_process(self.proc)
        self._err.close()


def badge_counts(monitor):
    """The counts of the dock-badge updates seen so far, in order."""
    return [int(n) for n in re.findall(r'string "count"\s+variant\s+int64 (\d+)',
                                       monitor.text())]


# ---- X: windows and screenshots -----------------------------------------------------------


def _run(cmd, timeout=10):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)


def brenvale_windows(pid=None, only_visible=False):
    """X windows titled "Brenvale", optionally of one process and mapped ones only."""
    cmd = ["xdotool", "search"]
    if only_visible:
        cmd.append("--onlyvisible")
    if pid is not None:
        cmd += ["--all", "--pid", str(pid)]
    cmd += ["--name", f"^{WINDOW_TITLE}$"]
    out = _run(cmd).stdout
    return [int(w) for w in out.split()]


def window_info(wid):
    """Map state, absolute position and size of one window, from xwininfo."""
    out = _run(["xwininfo", "-id", str(wid)]).stdout
    info = {}
    for key, pattern in (("x", r"Absolute upper-left X:\s+(-?\d+)"),
                         ("y", r"Absolute upper-left Y:\s+(-?\d+)"),
                         ("width", r"Width:\s+(\d+)"), ("height", r"Height:\s+(\d+)")):
        m = re.search(pattern, out)
        if m:
            info[key] = int(m.group(1))
    m = re.search(r"Map State:\s+(\w+)", out)
    info["map_state"] = m.group(1) if m else "Gone"
    return info


def viewable_windows(pid=None):
    return [w for w in brenvale_windows(pid) if window_info(w)["map_state"] == "IsViewable"]


def window_property(wid, name):
    return _run(["xprop", "-id", str(wid), name]).stdout


def screen_size():
    out = _run(["xwininfo", "-root"]).stdout
    return (int(re.search(r"Width:\s+(\d+)", out).group(1)),
            int(re.search(r"Height:\s+(\d+)", out).group(1)))


def screenshot(name):
    """The whole screen, as PNG, into the shots folder; returns the path."""
    SHOTS.mkdir(parents=True, exist_ok=True)
    path = SHOTS / f"{name}.png"
    _run(["import", "-window", "root", str(path)], timeout=30)
    return path


class Pixels:
    """An RGB image read from ImageMagick's PPM output."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    @classmethod
    def grab(cls, x, y, width, height):
        out = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                              "-depth", "8", "ppm:-"], capture_output=True, timeout=30).stdout
        fields, rest = [], out
        while len(fields) < 4:
            rest = rest.lstrip()
            if rest.startswith(b"#"):
                rest = rest.split(b"\n", 1)[1]
                continue
            token, rest = re.split(rb"\s", rest, maxsplit=1)
            fields.append(token)
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("unexpected image format from import")
        w, h = int(fields[1]), int(fields[2])
        return cls(w, h, rest[: w * h * 3])

    @classmethod
    def from_png(cls, png, x, y, width, height):
        """A box of a PNG file (a screenshot)."""
        data = subprocess.run(["convert", str(png), "-crop", f"{width}x{height}+{x}+{y}",
                               "+repage", "-depth", "8", "rgb:-"], capture_output=True,
                              timeout=30, check=True).stdout
        return cls(width, height, data)

    def colours(self):
        """How many colours it holds: a bar's bare stretch one or two, an icon on it dozens."""
        d = self.data
        return len({d[i:i + 3] for i in range(0, len(d) - 2, 3)})

    def share(self, rgb, tolerance=6):
        """Fraction of pixels within `tolerance` of a colour (sampled every 4th pixel)."""
        r0, g0, b0 = rgb
        d = self.data
        total = hits = 0
        for i in range(0, len(d) - 2, 12):
            total += 1
            if (abs(d[i] - r0) <= tolerance and abs(d[i + 1] - g0) <= tolerance
                    and abs(d[i + 2] - b0) <= tolerance):
                hits += 1
        return hits / total if total else 0.0


def window_pixels(wid):
    info = window_info(wid)
    return Pixels.grab(info["x"], info["y"], info["width"], info["height"])


# ---- one test's world ---------------------------------------------------------------------


def time_limit(seconds):
    """Gives a test longer than the suite's usual bound (suite.py)."""
    def mark(test):
        test.time_limit_s = seconds
        return test
    return mark


class E2ECase(unittest.TestCase):
    """Base of every end-to-end test: fresh folders, a fresh bus, and cleanup of all it started.

    A subclass with `strict_panel = True` runs its tests against demo panels that serve their
    pages under the strict Content-Security-Policy (tests/panel/server.py); such a test also
    fails when the page saw a style or script refused by that policy: the shell's own elements
    must do without inline styles and eval there. (Refused requests are the page's own affair.)
    """

    strict_panel = False

    def setUp(self):
        if not os.environ.get("DISPLAY"):
            self.skipTest("no X display: run the suite through tests/e2e/run")
        if not os.access(PROGRAM, os.X_OK):
            self.fail(f"the program {PROGRAM} is not built")
        self.log_dir = LOGS / self.id().split(".", 1)[-1]
        shutil.rmtree(self.log_dir, ignore_errors=True)
        self.log_dir.mkdir(parents=True)
        self.tmp = Path(tempfile.mkdtemp(prefix="brenvale-e2e-"))
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.dirs = self.make_dirs("user")
        self.bus = self._start_bus()
        self.programs = []
        self.servers = []

    def tearDown(self):
        refused = self._refused_styles_and_scripts() if self.strict_panel else []
        for program in self.programs:
            program.stop()
        for server in self.servers:
            server.stop()
        if refused and not self._outcome_failed():
            self.fail(f"the strict panel refused styles or scripts: {refused}")
        failed = self._outcome_failed()
        if failed:
            for program in self.programs:
                tail = program.stderr()[-3000:]
                if tail:
                    sys.stderr.write(f"\n--- stderr of brenvale-desktop {program.args} "
                                     f"(pid {program.pid}):\n{tail}\n")
        # A GTK or GLib critical or warning is a fault of the test that caused it.
        complaints = [f"{program.stderr_path.name}: {line}" for program in self.programs
                      for line in toolkit_complaints(program.stderr())]
        if complaints and not failed:
            self.fail("GTK/GLib criticals or warnings on the program's standard error:\n  "
                      + "\n  ".join(complaints[:20]))

    def note(self, text):
        """Keeps a measurement beside the test's logs (e2e-logs/<test>/measured.txt)."""
        with open(self.log_dir / "measured.txt", "a") as out:
            out.write(text + "\n")

    def shot(self, name):
        """A screenshot's name, told apart for the strict panel."""
        return name + "-strict" if self.strict_panel else name

    def _refused_styles_and_scripts(self):
        refused = []
        for server in self.servers:
            try:
                reports = server.reports()
            except OSError:
                continue
            violations = [r for r in reports if r.get("kind") == "violation"]
            # Each panel page makes one request at once that the policy refuses (a fetch of a
            # data: address): a page that saw no refusal at all was not under the policy. (Its report may still
            # be on the way when a test ends right after the page loaded.)
            deadline = time.monotonic() + 10
            while (any(r.get("kind") == "load" for r in reports) and not violations
                   and time.monotonic() < deadline):
                reports = server.reports(wait=2.0)
                violations = [r for r in reports if r.get("kind") == "violation"]
            if any(r.get("kind") == "load" for r in reports) and not violations:
                refused.append(f"{server.name}: no refusal at all; was the policy in force?")
            refused += [r for r in violations
                        if not str(r.get("directive")).startswith("connect-src")]
        return refused

    def _outcome_failed(self):
        outcome = getattr(self, "_outcome", None)
        result = getattr(outcome, "result", None)
        if result is None:
            return False
        return any(getattr(test, "test_case", test) is self
                   for test, _ in result.failures + result.errors)

    def _start_bus(self):
        bus_dir = self.tmp / "bus"
        bus_dir.mkdir(mode=0o700)
        proc = subprocess.Popen(["dbus-daemon", f"--config-file={BUS_CONFIG}", "--nofork",
                                 f"--address=unix:dir={bus_dir}", "--print-address=1"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        ready, _, _ = select.select([proc.stdout], [], [], 15)
        address = proc.stdout.readline().strip() if ready else ""
        if not address:
            proc.kill()
            raise RuntimeError("the private session bus did not start")

        def stop_bus():
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
            proc.stdout.close()
        self.addCleanup(stop_bus)
        return address

    def install_icon(self, dirs=None):
        """Installs the program's icon into the user's data folder (~/.local/share), as an
        install into ~/.local does: the program then names it instead of sending pixels."""
        dirs = dirs or self.dirs
        folder = dirs["data"] / "icons" / "hicolor" / "32x32" / "apps"
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(REPO / "icons" / "32x32.png", folder / "com.brenvale.desktop.png")

    def make_dirs(self, name):
        """A user's folders: configuration, runtime (where the instance socket lives) and more."""
        dirs = {}
        for kind in ("config", "runtime", "cache", "data", "home"):
            path = self.tmp / name / kind
            path.mkdir(parents=True, mode=0o700)
            os.chmod(path, 0o700)
            dirs[kind] = path
        return dirs

    # the environment of the program under test
    def env(self, panel_url=None, dirs=None, **extra):
        dirs = dirs or self.dirs
        env = dict(os.environ)
        env.update({
            "DBUS_SESSION_BUS_ADDRESS": self.bus,
            # No system bus of the machine's either: the test's own bus stands in for it.
            "DBUS_SYSTEM_BUS_ADDRESS": self.bus,
            # Nor its printers: the print dialog offers printing to a file only.
            "CUPS_SERVER": str(dirs["runtime"] / "no-cups.sock"),
            "XDG_CONFIG_HOME": str(dirs["config"]),
            "XDG_RUNTIME_DIR": str(dirs["runtime"]),
            "XDG_CACHE_HOME": str(dirs["cache"]),
            "XDG_DATA_HOME": str(dirs["data"]),
            "HOME": str(dirs["home"]),
            "NO_AT_BRIDGE": "1",
        })
        env.pop("BRENVALE_DESKTOP_URL", None)
        if panel_url is not None:
            env["BRENVALE_DESKTOP_URL"] = panel_url
        env.update(extra)
        return env

    def start_notification_server(self):
        server = NotificationServer(self.bus, self.log_dir)
        self.addCleanup(server.stop)
        return server

    def start_login_manager(self):
        manager = LoginManager(self.bus, self.log_dir)
        self.addCleanup(manager.stop)
        return manager

    def monitor_badge(self):
        monitor = BusMonitor(self.bus, LAUNCHER_ENTRY, self.log_dir / "launcher-entry.log")
        self.addCleanup(monitor.stop)
        return monitor

    def start_panel(self, port=0, name="panel", **options):
        try:
            server = PanelServer(self.log_dir, port=port, name=name)
        except RuntimeError as err:
            self.fail(str(err))
        self.servers.append(server)
        if self.strict_panel:
            server.control(strict=True)
        if options:
            server.set_options(**options)
        return server

    def start_program(self, *args, panel_url=None, name=None, env=None):
        program = Program(env or self.env(panel_url), args, self.log_dir,
                          name or f"program{len(self.programs) + 1}")
        self.programs.append(program)
        return program

    def wait_panel_load(self, panel, timeout=START_TIMEOUT, start=0):
        """The panel's main page has loaded in the window; returns its load report."""
        def loaded(rec):
            return rec.get("kind") == "load" and rec.get("role") == "main"
        try:
            return panel.wait_report(loaded, timeout, "the panel page to load in the window",
                                     start)
        except WaitTimeout:
            self._explain_no_load()
            raise

    def start_hidden_panel(self):
        """The program started with --minimized on the allowed panel, whose page has loaded and
        listens to the shell's events while the window stays unmapped."""
        panel = self.start_panel(ALLOWED_PORT)
        program = self.start_program("--minimized", panel_url=f"http://127.0.0.1:{ALLOWED_PORT}")
        load = self.wait_panel_load(panel)
        listen = panel.wait_kind("listen", page=load["page"])
        self.assertEqual(listen["outcome"], "resolved", listen)
        self.assertEqual(viewable_windows(program.pid), [])
        return panel, program

    def _explain_no_load(self):
        for program in self.programs:
            if not program.running():
                self.fail(f"brenvale-desktop {program.args} exited with status "
                          f"{program.proc.returncode}:\n{program.stderr()[-2000:]}")

    def wait_viewable(self, program, timeout=START_TIMEOUT):
        return wait_until(lambda: viewable_windows(program.pid), timeout,
                          f"a mapped window titled {WINDOW_TITLE!r} of pid {program.pid}")[0]

    def autostart_entry(self):
        return self.dirs["config"] / "autostart" / "Brenvale.desktop"
