"""The desktop's accessibility bus and settings, for the end-to-end tests of the shell's screens.

AccessibilityBus starts at-spi2-core's bus launcher on the test's own session bus (without a
display, so it leaves no property on the shared X server): the program's toolkit and the engine's
web process find the accessibility bus through it, and so does the test's reader
(a11y_peer.py, under Debian's python3). Nothing of a user's session reaches it.

SettingsPortal stands for a desktop's settings portal with its color-scheme.
desktop_settings() writes GTK's settings file in the test's configuration folder (animations,
dark); DesktopDpi runs xsettingsd on the display for the text scale (Xft/DPI), which is how a
desktop's settings daemon tells X11 programs, and which the engine follows.
"""

import json
import os
import subprocess
import time
from pathlib import Path

from harness import DEBIAN_PYTHON, end_process, wait_until

HERE = Path(__file__).resolve().parent
PEER = HERE / "a11y_peer.py"
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


class AccessibilityBus:

    def __init__(self, bus, dirs, log_dir):
        self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus,
                        XDG_RUNTIME_DIR=str(dirs["runtime"]), HOME=str(dirs["home"]))
        self.env.pop("DISPLAY", None)
        self.env.pop("AT_SPI_BUS_ADDRESS", None)
        self._log = open(log_dir / "at-spi-bus-launcher.log", "w")
        self.proc = subprocess.Popen([LAUNCHER, "--launch-immediately"], env=self.env,
                                     stdout=self._log, stderr=subprocess.STDOUT)
        self.address = wait_until(self._address, 15, "the accessibility bus", interval=0.2)
        self.log_dir = log_dir
        self.watchers = []

    def _address(self):
        if self.proc.poll() is not None:
            raise RuntimeError("at-spi-bus-launcher ended; see " + self._log.name)
        out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus",
                              "--object-path", "/org/a11y/bus", "--method",
                              "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True,
                             text=True, timeout=10).stdout.strip()
        return out[2:-3] if out.startswith("('") else None

    def program_env(self, env):
        """The program's environment with its toolkit's accessibility bridge switched on."""
        env = dict(env)
        env.pop("NO_AT_BRIDGE", None)
        env.pop("AT_SPI_BUS_ADDRESS", None)
        return env

    def _peer(self, *args, timeout=60):
        out = subprocess.run([DEBIAN_PYTHON, str(PEER), *args], env=self.env,
                             capture_output=True, text=True, timeout=timeout)
        if out.returncode != 0:
            raise RuntimeError(f"a11y_peer {args}: {out.stderr[-2000:]}")
        return json.loads(out.stdout)

    def tree(self):
        return self._peer("tree")

    def press(self, role, name):
        return self._peer("press", role, name)

    def watch(self, name="a11y-events"):
        """Starts recording events; returns a function that reads what was heard so far."""
        path = self.log_dir / f"{name}.jsonl"
        path.write_text("")
        err = open(self.log_dir / f"{name}.log", "w")
        proc = subprocess.Popen([DEBIAN_PYTHON, str(PEER), "watch", str(path)], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=err)
        self.watchers.append((proc, err))

        def heard():
            lines = path.read_text().splitlines()
            return [json.loads(line) for line in lines if line.strip()]
        wait_until(lambda: any(e["type"] == "ready" for e in heard()), 30,
                   "the reader to listen")
        return heard

    def stop(self):
        for proc, err in self.watchers:
            end_process(proc)
            err.close()
        end_process(self.proc)
        self._log.close()


def find(tree, test):
    """Every node of a tree (a11y_peer's JSON) that passes `test`."""
    if tree is None:
        return []
    found = [tree] if test(tree) else []
    for child in tree.get("children", []):
        found += find(child, test)
    return found


def named(tree, role, name):
    return find(tree, lambda n: n["role"] == role and n["name"] == name)


def desktop_settings(dirs, **settings):
    """GTK's settings file of the test's user: gtk-enable-animations, ...-prefer-dark-theme."""
    folder = dirs["config"] / "gtk-3.0"
    folder.mkdir(parents=True, exist_ok=True)
    lines = ["[Settings]"] + [f"{key.replace('_', '-')}={str(value).lower()}"
                              for key, value in settings.items()]
    (folder / "settings.ini").write_text("\n".join(lines) + "\n")


class DesktopDpi:
    """The desktop's text scale on X11: xsettingsd owning the display's XSETTINGS with Xft/DPI."""

    def __init__(self, scale, tmp, log_dir):
        config = tmp / "xsettingsd.conf"
        config.write_text(f"Xft/DPI {int(96 * 1024 * scale)}\n")
        self._log = open(log_dir / "xsettingsd.log", "w")
        self.proc = subprocess.Popen(["xsettingsd", "-c", str(config)], stdout=self._log,
                                     stderr=subprocess.STDOUT)
        # It takes the display's settings selection at once, or ends saying why.
        time.sleep(1.0)
        if self.proc.poll() is not None:
            raise RuntimeError("xsettingsd ended; see " + self._log.name)

    def stop(self):
        end_process(self.proc)
        self._log.close()


class SettingsPortal:
    """A desktop's settings portal (settings_portal.py) on the test's bus, with a color-scheme."""

    def __init__(self, bus, color_scheme, log_dir):
        self._err = open(log_dir / "settings-portal.log", "w")
        self.proc = subprocess.Popen([DEBIAN_PYTHON, str(HERE / "settings_portal.py"), bus,
                                      str(color_scheme)], stdout=subprocess.PIPE,
                                     stderr=self._err, text=True)
        line = self.proc.stdout.readline().strip()
        if line != "ready":
            raise RuntimeError("the settings portal did not start; see " + self._err.name)

    def stop(self):
        end_process(self.proc)
        self.proc.stdout.close()
        self._err.close()
