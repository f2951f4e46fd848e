"""Bad input from outside the program: a window-state folder that cannot be written at exit,
many launches at the same moment, misbehaving peers on the single-instance socket, and a
socket path that is stale or taken by something else. After each, the shell still runs,
answers the panel's next bridge call and has lost nothing.

Related cases live elsewhere: unusable window-state files at start in test_lifecycle.py, an
autostart folder that cannot be written in test_badge_autostart.py."""

import json
import os
import socket
import subprocess
import sys
import threading
import time

from desktop_peers import press
from harness import (ALLOWED_PORT, PROGRAM, START_TIMEOUT, STEP_TIMEOUT, E2ECase, Program,
                     viewable_windows, wait_until, window_info)
from test_badge_autostart import ProgramWithMounts, listing, mounts_possible

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
SOCKET_NAME = "com_brenvale_desktop_si.sock"

SAVED = {"width": 1100, "height": 700, "x": 150, "y": 120, "prev_x": 150, "prev_y": 120,
         "maximized": False, "visible": True, "decorated": True, "fullscreen": False}

# How the program is ended while its window-state folder is read-only.
ENDINGS = [("Ctrl+Q", "ctrl+q"), ("SIGTERM", "sigterm")]

# The folder bound over itself read-only, in the program's own mount namespace: the files
# stay where they are for the next start, only this run cannot change them.
READ_ONLY_STATE_FOLDER = ('mount --bind "$STATE_FOLDER" "$STATE_FOLDER"\n'
                          'mount -o remount,bind,ro "$STATE_FOLDER"')

SIMULTANEOUS_LAUNCHES = 20
# The same arguments for every launch: with --minimized too, the hand-overs of the others
# bring the one window up.
LAUNCH_ARGUMENTS = [("no arguments", []), ("--minimized", ["--minimized"])]

# A hand-over message far larger than the instance reads (1 MiB).
HUGE_MESSAGE_BYTES = 20 * 1024 * 1024


def fifo_waiting(pid):
    """Whether the process waits in open() for the other end of a FIFO."""
    try:
        with open(f"/proc/{pid}/wchan") as wchan:
            return wchan.read().strip() in ("wait_for_partner", "fifo_open")
    except OSError:
        return False


class ProgramAtGate(Program):
    """brenvale-desktop, started once the gate (a FIFO) opens: the shell that runs it first
    waits to open the FIFO, then replaces itself with the program (same process id)."""

    def __init__(self, env, args, log_dir, name, gate):
        self.args = list(args)
        self.stdout_path = log_dir / f"{name}.stdout"
        self.stderr_path = log_dir / f"{name}.stderr"
        command = ["sh", "-c", ': <"$0"\nexec "$@"', str(gate), str(PROGRAM), *self.args]
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen(command, env=env, stdout=out, stderr=err,
                                         stdin=subprocess.DEVNULL, start_new_session=True)
        self.pid = self.proc.pid


class Peer:
    """A client of the instance socket that misbehaves on a thread of its own."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(str(path))
        self.sent = 0
        self.error = None
        self.thread = None

    def send(self, data):
        """Sends `data` in the background (the instance may stop reading long before the
        end) and closes the connection when done."""
        def run():
            view = memoryview(data)
            try:
                while self.sent < len(view):
                    self.sent += self.sock.send(view[self.sent:self.sent + 65536])
            except OSError as err:
                self.error = err
            finally:
                self.sock.close()
        self.thread = threading.Thread(target=run, daemon=True)
        self.thread.start()

    def wait(self, timeout):
        self.thread.join(timeout)
        return not self.thread.is_alive()

    def close(self):
        self.sock.close()


class FaultsCase(E2ECase):

    def socket_path(self, dirs=None):
        return (dirs or self.dirs)["runtime"] / SOCKET_NAME

    def assertAnswers(self, panel):
        """The panel's next bridge call is answered."""
        result = panel.invoke("desktop_target")
        self.assertEqual((result["outcome"], result.get("value")), ("resolved", PANEL), result)

    def second_launch(self, env, name):
        """A second launch hands over and ends with status 0; returns how long it took."""
        began = time.monotonic()
        second = self.start_program(env=env, name=name)
        self.assertEqual(second.wait_exit(START_TIMEOUT), 0, second.stderr())
        return time.monotonic() - began


class WindowStateFaultsTest(FaultsCase):

    def state_file(self, dirs):
        return dirs["config"] / "com.brenvale.desktop" / ".window-state.json"

    def test_state_folder_read_only_at_exit_keeps_the_previous_file(self):
        if not mounts_possible():
            self.skipTest("no mount namespaces here")
        panel = self.start_panel(ALLOWED_PORT)
        for i, (case, ending) in enumerate(ENDINGS):
            with self.subTest(case):
                dirs = self.make_dirs(f"user{i}")
                path = self.state_file(dirs)
                path.parent.mkdir(parents=True)
                path.write_text(json.dumps({"main": SAVED}, indent=2))
                before = path.read_bytes()
                folder_before = listing(path.parent)

                env = self.env(PANEL, dirs, STATE_FOLDER=str(path.parent))
                env.pop("G_MESSAGES_DEBUG", None)
                start = len(panel.reports())
                program = ProgramWithMounts(env, [], self.log_dir, f"read-only{i}",
                                            READ_ONLY_STATE_FOLDER)
                self.programs.append(program)
                wid = self.wait_viewable(program)
                self.wait_panel_load(panel, start=start)
                restored = window_info(wid)
                self.assertEqual((restored["width"], restored["height"]), (1100, 700))
                # A change that a save would record.
                subprocess.run(["xdotool", "windowmove", str(wid), "400", "300"], timeout=10)
                wait_until(lambda: (window_info(wid)["x"], window_info(wid)["y"])
                           != (restored["x"], restored["y"]), STEP_TIMEOUT,
                           "the window to move")
                self.assertAnswers(panel)

                if ending == "sigterm":
                    self.assertEqual(program.stop(), 0, program.stderr())
                else:
                    press(wid, "ctrl+q")
                    self.assertEqual(program.wait_exit(STEP_TIMEOUT), 0, program.stderr())
                # Byte for byte the file it started with, and no temporary file beside it.
                self.assertEqual(path.read_bytes(), before)
                self.assertEqual(listing(path.parent), folder_before)
                # Unasked, the failure shows on standard error as a warning with its reason;
                # the run's expected failures (debug messages) stay out of the way.
                self.assertRegex(program.stderr(), r"brenvale-WARNING \*\*: [\d:.]+: window state: "
                                                   r"not saved at exit: \S")
                self.assertNotIn("brenvale-DEBUG", program.stderr())

                # The next start opens the window where that file says.
                start = len(panel.reports())
                again = self.start_program(env=self.env(PANEL, dirs), name=f"again{i}")
                wid = self.wait_viewable(again)
                self.wait_panel_load(panel, start=start)
                info = window_info(wid)
                self.assertEqual({k: info[k] for k in ("x", "y", "width", "height")},
                                 {k: restored[k] for k in ("x", "y", "width", "height")})
                self.assertAnswers(panel)
                self.assertEqual(again.stop(), 0, again.stderr())


class LaunchFaultsTest(FaultsCase):

    def test_simultaneous_launches_leave_one_instance(self):
        panel = self.start_panel(ALLOWED_PORT)
        for i, (case, args) in enumerate(LAUNCH_ARGUMENTS):
            with self.subTest(case):
                dirs = self.make_dirs(f"user{i}")
                env = self.env(PANEL, dirs)
                gate = self.tmp / f"gate{i}"
                os.mkfifo(gate)
                start = len(panel.reports())
                launches = []
                for n in range(SIMULTANEOUS_LAUNCHES):
                    launch = ProgramAtGate(env, args, self.log_dir, f"launch{i}-{n}", gate)
                    self.programs.append(launch)
                    launches.append(launch)
                wait_until(lambda: all(fifo_waiting(p.pid) for p in launches), START_TIMEOUT,
                           "every launch to wait at the gate")
                # Opening the gate lets all of them go at once.
                opener = os.open(gate, os.O_WRONLY | os.O_NONBLOCK)
                os.close(opener)

                def settled():
                    return len([p for p in launches if not p.running()]) \
                        >= SIMULTANEOUS_LAUNCHES - 1
                try:
                    wait_until(settled, START_TIMEOUT * 2, "all launches but one to end")
                except AssertionError:
                    running = [p.pid for p in launches if p.running()]
                    self.fail(f"{len(running)} launches still run: {running}; windows "
                              f"{[viewable_windows(pid) for pid in running]}")
                survivors = [p for p in launches if p.running()]
                self.assertEqual(len(survivors), 1)
                ended = [p for p in launches if not p.running()]
                self.assertEqual([p.proc.returncode for p in ended],
                                 [0] * (SIMULTANEOUS_LAUNCHES - 1),
                                 [p.stderr() for p in ended if p.proc.returncode])
                instance = survivors[0]
                self.assertEqual([p.name for p in dirs["runtime"].iterdir() if p.is_socket()],
                                 [SOCKET_NAME])
                self.wait_viewable(instance)
                self.wait_panel_load(panel, start=start)
                self.assertEqual(len(viewable_windows()), 1)
                self.assertAnswers(panel)
                # One copy of the panel, in the one window.
                self.assertEqual(len([r for r in panel.of_kind("load") if r["seq"] >= start]), 1)
                self.assertEqual(instance.stop(), 0, instance.stderr())


# Misbehaving clients of the instance socket: (name, what the test does with a connection).
def send_garbage(peer):
    # Bytes with no hand-over separator (two zero bytes) among them.
    peer.send(bytes(range(1, 256)) * 64 + b"\xff\xfe garbage \x00\x01")


def send_huge(peer):
    peer.send(b"/tmp\0\0" + b"a" * HUGE_MESSAGE_BYTES)


def stay_silent(peer):
    pass


BAD_PEERS = [
    ("garbage bytes", send_garbage),
    ("a 20 MB message", send_huge),
    ("connected and silent", stay_silent),
]


# Something other than a socket where the instance socket goes.
def regular_file(path):
    path.write_bytes(b"not a socket\n")


def folder(path):
    path.mkdir()
    (path / "kept").write_bytes(b"contents\n")


NOT_SOCKETS = [("a regular file", regular_file), ("a folder", folder)]
NO_GUARD = "running without the single-instance guard"


class SocketFaultsTest(FaultsCase):

    def test_bad_handover_connections_are_dropped(self):
        panel = self.start_panel(ALLOWED_PORT)
        for i, (case, misbehave) in enumerate(BAD_PEERS):
            with self.subTest(case):
                dirs = self.make_dirs(f"user{i}")
                env = self.env(PANEL, dirs)
                start = len(panel.reports())
                program = self.start_program("--minimized", env=env, name=f"instance{i}")
                self.wait_panel_load(panel, start=start)
                wait_until(lambda: self.socket_path(dirs).exists(), STEP_TIMEOUT,
                           "the instance socket")

                peer = Peer(self.socket_path(dirs))
                self.addCleanup(peer.close)
                began = time.monotonic()
                misbehave(peer)
                if peer.thread is not None:
                    self.assertTrue(peer.wait(STEP_TIMEOUT), "the peer's send never ended")
                # Nothing the peer sent brought the window up.
                self.assertTrue(program.running(), program.stderr())
                self.assertEqual(viewable_windows(program.pid), [])

                # A second launch, while a silent peer still holds its connection.
                took = self.second_launch(env, f"second{i}")
                self.wait_viewable(program, START_TIMEOUT)
                shown = time.monotonic() - began
                if misbehave is stay_silent:
                    # The instance gave up on the silent peer: its end is closed.
                    peer.sock.settimeout(STEP_TIMEOUT)
                    self.assertEqual(peer.sock.recv(1), b"")
                with open(self.log_dir / "timings.txt", "a") as log:
                    log.write(f"{case}: peer sent {peer.sent} bytes, then {peer.error!r}; "
                              f"second launch ended after {took:.2f} s; window shown "
                              f"{shown:.2f} s after the peer connected\n")
                peer.close()
                self.assertTrue(program.running(), program.stderr())
                self.assertAnswers(panel)
                self.assertEqual(len([r for r in panel.of_kind("load") if r["seq"] >= start]), 1)
                self.assertEqual(program.stop(), 0, program.stderr())

    def test_stale_socket_is_replaced(self):
        panel = self.start_panel(ALLOWED_PORT)
        path = self.socket_path()
        # A socket bound by a process that has ended since; its file stays.
        subprocess.run([sys.executable, "-c", "import socket, sys\n"
                        "s = socket.socket(socket.AF_UNIX)\ns.bind(sys.argv[1])\ns.listen()",
                        str(path)], check=True, timeout=30)
        self.assertTrue(path.is_socket())
        with self.assertRaises(ConnectionRefusedError), socket.socket(socket.AF_UNIX) as probe:
            probe.connect(str(path))
        env = self.env(PANEL)
        program = self.start_program(env=env)
        self.wait_viewable(program)
        self.wait_panel_load(panel)
        # The path is the running instance's now, and no other socket was left beside it.
        self.assertEqual([p.name for p in self.dirs["runtime"].iterdir() if p.is_socket()],
                         [SOCKET_NAME])
        self.second_launch(env, "second")
        self.assertTrue(program.running())
        self.assertAnswers(panel)
        self.assertEqual(program.stop(), 0, program.stderr())
        self.assertFalse(path.exists(), "the socket is removed at exit")

    def test_socket_path_taken_by_another_file_is_left_alone(self):
        panel = self.start_panel(ALLOWED_PORT)
        for i, (case, prepare) in enumerate(NOT_SOCKETS):
            with self.subTest(case):
                dirs = self.make_dirs(f"user{i}")
                path = self.socket_path(dirs)
                prepare(path)
                before = listing(path)
                start = len(panel.reports())
                program = self.start_program(env=self.env(PANEL, dirs), name=f"program{i}")
                self.wait_viewable(program)
                self.wait_panel_load(panel, start=start)
                self.assertAnswers(panel)
                # It runs without the guard and says why.
                wait_until(lambda: NO_GUARD in program.stderr(), STEP_TIMEOUT,
                           "the message about the guard")
                self.assertIn(f"{path} is not a socket", program.stderr())
                self.assertEqual(program.stop(), 0, program.stderr())
                self.assertEqual(listing(path), before)

