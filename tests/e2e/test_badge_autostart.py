"""The unread count on the dock badge and in the tray tooltip, and launch at login when its
folder cannot be written."""

import os
import re
import shutil
import signal
import subprocess
import time
from pathlib import Path

from desktop_peers import NameOwner, TrayItem, TrayWatcher, launcher_updates
from harness import (ALLOWED_PORT, PROGRAM, START_TIMEOUT, STEP_TIMEOUT, BusMonitor, E2ECase,
                     Program, viewable_windows, wait_until)

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
APP_URI = "application://com.brenvale.desktop.desktop"

# (count the panel sends, the tray's tooltip afterwards)
UNREAD = [
    (0, "Brenvale"),
    (1, "Brenvale \u2014 1 new notification"),
    (2, "Brenvale \u2014 2 new notifications"),
    (4294967295, "Brenvale \u2014 4294967295 new notifications"),
    (100, "Brenvale \u2014 100 new notifications"),
    (0, "Brenvale"),
]

# The panel's navigator.setAppBadge(...args) or clearAppBadge(): (name, the page's call, the
# dock's count and whether it shows, the tray's tooltip afterwards). A badge without a count
# shows 1 on the launcher entry, which carries numbers only.
APP_BADGE = [
    ("a count", {"args": [7]}, 7, True, "Brenvale \u2014 7 new notifications"),
    ("cleared", {"clear": True}, 0, False, "Brenvale"),
    ("no count", {"args": []}, 1, True, "Brenvale \u2014 new notifications"),
    ("undefined is no count", {"args": [{"special": "undefined"}]}, 1, True,
     "Brenvale \u2014 new notifications"),
    ("a fraction, cut to a whole number", {"args": [2.9]}, 2, True,
     "Brenvale \u2014 2 new notifications"),
    ("a numeric string", {"args": ["12"]}, 12, True, "Brenvale \u2014 12 new notifications"),
    ("zero clears", {"args": [0]}, 0, False, "Brenvale"),
    ("beyond 32 bits", {"args": [2 ** 40]}, 2 ** 40, True,
     f"Brenvale \u2014 {2 ** 40} new notifications"),
]

# What the API refuses with a TypeError, leaving the badge as it was.
APP_BADGE_REFUSED = [
    ("negative", {"args": [-1]}),
    ("not a number", {"args": [{"special": "NaN"}]}),
    ("beyond the exact integers", {"args": [2 ** 53]}),
    ("a text that is no number", {"args": ["seven"]}),
    ("called on another object", {"args": [3], "elsewhere": True}),
]


class ProgramWithMounts(Program):
    """brenvale-desktop in a mount namespace of its own, after a shell script has mounted
    what the test needs there; the rest of the machine never sees those mounts."""

    def __init__(self, env, args, log_dir, name, script):
        self.args = list(args)
        self.stdout_path = log_dir / f"{name}.stdout"
        self.stderr_path = log_dir / f"{name}.stderr"
        command = ["unshare", "--mount", "--propagation", "private", "sh", "-ec",
                   script + '\nexec "$0" "$@"', str(PROGRAM), *self.args]
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen(command, env=env, stdout=out, stderr=err,
                                         stdin=subprocess.DEVNULL, start_new_session=True)
        self.pid = self.proc.pid

    def view(self, path):
        """A path as the program sees it, through its own mounts."""
        return Path(f"/proc/{self.pid}/root") / Path(path).relative_to("/")


def processes_of(executable):
    """The ids of running processes of this executable."""
    found = []
    for exe in Path("/proc").glob("[0-9]*/exe"):
        try:
            if os.readlink(exe) == str(executable):
                found.append(int(exe.parent.name))
        except OSError:
            pass
    return found


def stop_process(pid):
    """SIGTERM to a process that the test started indirectly, then SIGKILL."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline and processes_of_pid(pid):
        time.sleep(0.1)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def processes_of_pid(pid):
    """Whether the process still runs (a zombie no longer counts)."""
    try:
        return Path(f"/proc/{pid}/stat").read_text().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def mounts_possible():
    try:
        return subprocess.run(["unshare", "--mount", "true"], capture_output=True,
                              timeout=10).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def listing(folder):
    """Names and kinds of a folder's contents, folders within it included (or what the path
    is, when not a folder)."""
    if not folder.exists():
        return None
    if not folder.is_dir():
        return ("file", folder.read_bytes())
    return sorted((p.name, p.is_dir(), listing(p) if p.is_dir() else p.read_bytes())
                  for p in folder.iterdir())


def at_least(n, items):
    return items if len(items) >= n else None


def entry_text():
    return ("[Desktop Entry]\nType=Application\nName=Brenvale\n"
            f'Exec="{os.path.realpath(PROGRAM)}" --minimized\n')


class BadgeTest(E2ECase):

    def test_badge_is_announced_again_whenever_a_dock_starts(self):
        badge = self.monitor_badge()
        panel = self.start_panel(ALLOWED_PORT)
        self.start_program("--minimized", panel_url=PANEL)
        self.wait_panel_load(panel)
        result = panel.invoke("desktop_set_unread", {"count": 12})
        self.assertEqual(result["outcome"], "resolved", result)
        wait_until(lambda: at_least(1, launcher_updates(badge.text())), STEP_TIMEOUT,
                   "the first dock-badge update")
        # A dock that starts after the count was set, then the same dock restarted.
        for start in (1, 2):
            with self.subTest(dock_start=start):
                dock = NameOwner(self.bus, self.log_dir, "com.canonical.Unity",
                                 label=f"dock{start}")
                updates = wait_until(lambda: at_least(1 + start, launcher_updates(badge.text())),
                                     STEP_TIMEOUT, f"the count again for dock start {start}")
                self.assertEqual(updates[start], (APP_URI, 12, True))
                dock.stop()

    def test_unread_count_sets_badge_and_tooltip(self):
        watcher = TrayWatcher(self.bus, self.log_dir)
        self.addCleanup(watcher.stop)
        badge = self.monitor_badge()
        tooltips = BusMonitor(self.bus, "type='signal',interface='org.kde.StatusNotifierItem',"
                              "member='NewToolTip'", self.log_dir / "new-tooltip.log")
        self.addCleanup(tooltips.stop)
        panel = self.start_panel(ALLOWED_PORT)
        program = self.start_program("--minimized", panel_url=PANEL)
        item = TrayItem(self.bus, watcher.wait_item(START_TIMEOUT))
        self.wait_panel_load(panel)
        self.assertEqual(item.tooltip_title(), "Brenvale")
        self.assertEqual(launcher_updates(badge.text()), [], "a badge before any count")

        changes = 0
        previous = "Brenvale"
        for number, (count, tooltip) in enumerate(UNREAD, start=1):
            with self.subTest(count=count):
                result = panel.invoke("desktop_set_unread", {"count": count})
                self.assertEqual((result["outcome"], result.get("value")), ("resolved", None))
                updates = wait_until(lambda: at_least(number, launcher_updates(badge.text())),
                                     STEP_TIMEOUT, f"dock-badge update {number}")
                self.assertEqual(updates[number - 1], (APP_URI, count, count > 0))
                wait_until(lambda: item.tooltip_title() == tooltip, STEP_TIMEOUT,
                           f"the tooltip {tooltip!r}")
                # The host hears of every change of the text.
                if tooltip != previous:
                    changes += 1
                    wait_until(lambda: tooltips.text().count("member=NewToolTip") >= changes,
                               STEP_TIMEOUT, "the NewToolTip signal")
                previous = tooltip
        self.assertEqual(len(launcher_updates(badge.text())), len(UNREAD))
        self.assertTrue(program.running())

    def test_app_badge_of_the_panel_sets_badge_and_tooltip_and_is_absent_elsewhere(self):
        watcher = TrayWatcher(self.bus, self.log_dir)
        self.addCleanup(watcher.stop)
        badge = self.monitor_badge()
        other = self.start_panel(name="other")
        panel = self.start_panel(ALLOWED_PORT, frames=[other.origin + "/frame.html"])
        program = self.start_program("--minimized", panel_url=PANEL)
        item = TrayItem(self.bus, watcher.wait_item(START_TIMEOUT))
        load = self.wait_panel_load(panel)
        calls = panel.command("web-calls", page=load["page"])["value"]
        self.assertEqual(calls, {"setAppBadge": "function", "clearAppBadge": "function",
                                 "inNavigator": True, "length": 0, "printOwn": True})

        for number, (name, call, count, visible, tooltip) in enumerate(APP_BADGE, start=1):
            with self.subTest(name):
                result = panel.command("app-badge", page=load["page"], **call)
                self.assertEqual((result["outcome"], result.get("value")),
                                 ("resolved", "undefined"), result)
                updates = wait_until(lambda: at_least(number, launcher_updates(badge.text())),
                                     STEP_TIMEOUT, f"dock-badge update {number}")
                self.assertEqual(updates[number - 1], (APP_URI, count, visible))
                wait_until(lambda: item.tooltip_title() == tooltip, STEP_TIMEOUT,
                           f"the tooltip {tooltip!r}")

        for name, call in APP_BADGE_REFUSED:
            with self.subTest(name):
                result = panel.command("app-badge", page=load["page"], **call)
                self.assertEqual((result["outcome"], result.get("errorName")),
                                 ("rejected", "TypeError"), result)
        # The page's next call still arrives after them; the refused ones sent nothing.
        panel.command("app-badge", page=load["page"], args=[5])
        updates = wait_until(lambda: at_least(len(APP_BADGE) + 1, launcher_updates(badge.text())),
                             STEP_TIMEOUT, "the dock-badge update after the refused calls")
        self.assertEqual(updates[len(APP_BADGE):], [(APP_URI, 5, True)])

        with self.subTest("a frame of another origin has neither call"):
            frame = other.wait_kind("load", role="frame")
            calls = other.command("web-calls", role="frame", page=frame["page"])["value"]
            self.assertEqual((calls["setAppBadge"], calls["clearAppBadge"], calls["inNavigator"]),
                             ("undefined", "undefined", False))

        with self.subTest("a panel of another origin has neither call"):
            program.stop()
            elsewhere = self.start_program(panel_url=other.origin, name="elsewhere")
            load = self.wait_panel_load(other)
            calls = other.command("web-calls", page=load["page"])["value"]
            self.assertEqual((calls["setAppBadge"], calls["clearAppBadge"], calls["inNavigator"]),
                             ("undefined", "undefined", False))
            self.assertEqual(load["ipc"], "object")  # the bridge is there, the calls are not
            self.assertTrue(elsewhere.running())


# Launch at login where its entry cannot be written or removed. Each case: a name; the shell
# script that prepares the autostart folder in the program's own mount namespace (None: no
# mounts needed) or a function that prepares it directly; the value of `enabled`; the
# rejection text (a pattern; {entry} and {folder} stand for the paths); and `autostart` in
# desktop_info before and after.
def folder_is_a_file(folder):
    folder.write_text("not a folder\n")


def folder_in_place_of_the_entry(folder):
    (folder / "Brenvale.desktop").mkdir(parents=True)
    (folder / "Brenvale.desktop" / "kept.desktop").write_text(entry_text())


def entry_present(folder):
    folder.mkdir()
    (folder / "Brenvale.desktop").write_text(entry_text())


UNWRITABLE = [
    ("read-only folder, switching on",
     'mount -t tmpfs -o ro,mode=0755 brenvale-test "$AUTOSTART"', None, True,
     r"could not write {entry}: cannot create {folder}/\.Brenvale\.desktop\.tmp-\S+: "
     r"Read-only file system", False),
    ("read-only folder holding the entry, switching off",
     'mount -t tmpfs -o mode=0755 brenvale-test "$AUTOSTART"\n'
     'cp "$ENTRY_SOURCE" "$AUTOSTART/Brenvale.desktop"\n'
     'mount -o remount,ro "$AUTOSTART"', None, False,
     r"could not remove {entry}: Read-only file system", True),
    ("a file where the folder goes", None, folder_is_a_file, True,
     r"could not write {entry}: {folder} is not a folder", False),
    ("a folder where the entry goes", None, folder_in_place_of_the_entry, True,
     r"could not write {entry}: cannot replace {entry}: Is a directory", False),
    ("a folder where the entry goes, switching off", None, folder_in_place_of_the_entry,
     False, r"could not remove {entry}: Is a directory", False),
    ("entry present but its folder read-only, switching on again",
     'mount -t tmpfs -o mode=0755 brenvale-test "$AUTOSTART"\n'
     'cp "$ENTRY_SOURCE" "$AUTOSTART/Brenvale.desktop"\n'
     'mount -o remount,ro "$AUTOSTART"', None, True,
     r"could not write {entry}: cannot create {folder}/\.Brenvale\.desktop\.tmp-\S+: "
     r"Read-only file system", True),
]


class AutostartTest(E2ECase):

    def info(self, panel):
        result = panel.invoke("desktop_info")
        self.assertEqual(result["outcome"], "resolved", result)
        return result["value"]["autostart"]

    def test_unwritable_autostart_entry_is_rejected_and_nothing_changes(self):
        panel = self.start_panel(ALLOWED_PORT)
        can_mount = mounts_possible()
        for i, (name, script, prepare, enabled, pattern, autostart) in enumerate(UNWRITABLE):
            with self.subTest(name):
                if script is not None and not can_mount:
                    self.skipTest("no mount namespaces here")
                dirs = self.make_dirs(f"user{i}")
                folder = dirs["config"] / "autostart"
                entry = folder / "Brenvale.desktop"
                start = len(panel.reports())
                env = self.env(PANEL, dirs)
                if script is None:
                    prepare(folder)
                    program = self.start_program(env=env, name=f"program{i}")
                else:
                    folder.mkdir()
                    source = self.tmp / f"entry{i}.desktop"
                    source.write_text(entry_text())
                    env.update(AUTOSTART=str(folder), ENTRY_SOURCE=str(source))
                    program = ProgramWithMounts(env, [], self.log_dir, f"program{i}", script)
                    self.programs.append(program)
                self.wait_panel_load(panel, start=start)
                seen = program.view(folder) if script is not None else folder
                before = listing(seen)
                self.assertEqual(self.info(panel), autostart)

                result = panel.invoke("desktop_set_autostart", {"enabled": enabled})
                self.assertEqual((result["outcome"], result["errorType"]),
                                 ("rejected", "string"), result)
                expected = pattern.format(entry=re.escape(str(entry)),
                                          folder=re.escape(str(folder)))
                self.assertRegex(result["error"], "^" + expected + "$")
                # Nothing changed: the same folder contents (no stray temporary file) and the
                # same state.
                self.assertEqual(listing(seen), before)
                self.assertEqual(self.info(panel), autostart)
                self.assertTrue(program.running())
                self.assertEqual(program.stop(), 0, program.stderr())

    def test_entry_starts_the_program_hidden_from_an_awkward_path(self):
        # A copy of the program in a folder whose name needs quoting and escapes in the Exec
        # key; GLib's own desktop-entry launcher then runs the entry. (No "%" here: GLib
        # looks for the program under the Exec text before it expands "%%", and so refuses
        # such an entry whoever wrote it.)
        folder = self.tmp / "Bren vale's \"apps\" $HOME `x` back\\slash"
        folder.mkdir()
        copy = folder / "brenvale-desktop"
        shutil.copy2(PROGRAM, copy)
        panel = self.start_panel(ALLOWED_PORT)
        env = self.env(PANEL)
        first = Program(env, [], self.log_dir, "program-copy", path=copy)
        self.programs.append(first)
        self.wait_panel_load(panel)
        result = panel.invoke("desktop_set_autostart", {"enabled": True})
        self.assertEqual((result["outcome"], result.get("value")), ("resolved", True), result)
        info = panel.invoke("desktop_info")
        self.assertIs(info["value"]["autostart"], True)
        first.stop()
        self.assertEqual(first.proc.returncode, 0, first.stderr())

        start = len(panel.reports())
        # The launched program inherits gio's output: a file, not a pipe that stays open.
        log = self.log_dir / "gio-launch.log"
        with open(log, "wb") as out:
            launched = subprocess.run(["gio", "launch", str(self.autostart_entry())], env=env,
                                      stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                      timeout=30)
        self.assertEqual(launched.returncode, 0, log.read_text(errors="replace"))
        pid = wait_until(lambda: processes_of(copy), START_TIMEOUT,
                         "the program started from its autostart entry")[0]
        self.addCleanup(stop_process, pid)
        self.assertEqual(Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[1:],
                         [b"--minimized", b""])
        load = self.wait_panel_load(panel, start=start)
        self.assertEqual(load["visibility"], "hidden")
        self.assertEqual(viewable_windows(pid), [])
