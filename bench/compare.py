#!/usr/bin/env python3
"""Side-by-side benchmark: the Brenvale shell, surf and Chromium's app mode on the same page.

Run it through bench/run, which provides the X server (Xvfb with openbox), a private session
bus and a private network namespace. This script:

- serves the bench page (bench/page/) on http://127.0.0.1:5173, the origin the shell's bridge
  is granted to, with the panel's /runtime-config.js and its API's /health;
- starts each candidate in turn (A B C A B C ...), each with fresh profile folders, and takes
  from the page's beacon the time from process start to first paint and to the load event;
- sums PSS (/proc/PID/smaps_rollup) over the candidate's whole process tree 30 s after load
  with the window shown and 2 minutes after hiding it, and the tree's user + system CPU time
  over 3 minutes shown and 3 minutes hidden;
- has the shell's page time its bridge round trips (desktop_target, desktop_offline_kit);
- measures the stripped program;

and prints a table of medians with the shell's ratio to each peer, written as Markdown to
bench/results/.
"""

import argparse
import datetime
import json
import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import urlsplit

HERE = Path(__file__).resolve().parent
REPO = HERE.parent
PAGE = HERE / "page"
HOST = "127.0.0.1"
PORT = 5173
URL = f"http://{HOST}:{PORT}"
CALL_VIDEO = HERE / "results" / "call.webm"  # made by bench/run --engine
WINDOW = (1366, 860)          # the shell's window size; the peers get the same
DEBIAN_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"
CLK_TCK = os.sysconf("SC_CLK_TCK")

START_TIMEOUT = 60.0
BRIDGE_TIMEOUT = 600.0
HIDE_TIMEOUT = 15.0

FULL = dict(start_rounds=10, rounds=3, warmup=True, settle=30.0, cpu_window=180.0,
            hidden_pss_after=120.0, hidden_settle=5.0, bridge_runs=3,
            target_calls=10000, kit_calls=200)
QUICK = dict(start_rounds=1, rounds=1, warmup=False, settle=5.0, cpu_window=5.0,
             hidden_pss_after=5.0, hidden_settle=1.0, bridge_runs=1,
             target_calls=10000, kit_calls=200)


def log(text):
    sys.stdout.write(f"[{time.strftime('%H:%M:%S')}] {text}\n")
    sys.stdout.flush()


# ---- the bench server ---------------------------------------------------------------------


class BenchState:
    def __init__(self):
        self.cond = threading.Condition()
        self.run = None          # the tag of the run in progress
        self.plan = {}           # what the page is asked to do after load
        self.beacons = []
        self.probes = []         # wall-clock arrivals of the start screen's probes
        self.requests = 0

    def begin(self, run, plan=None):
        with self.cond:
            self.run = run
            self.plan = plan or {}
            self.beacons = []
            self.probes = []
            self.requests = 0

    def add(self, record):
        with self.cond:
            record["run"] = self.run
            record["received"] = time.time()
            self.beacons.append(record)
            self.cond.notify_all()

    def wait(self, match, timeout):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for rec in self.beacons:
                    if match(rec):
                        return rec
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)


STATIC = {
    "/": ("index.html", "text/html; charset=utf-8"),
    "/index.html": ("index.html", "text/html; charset=utf-8"),
    "/page.css": ("page.css", "text/css; charset=utf-8"),
    "/beacon.js": ("beacon.js", "text/javascript; charset=utf-8"),
}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "BrenvaleBench/1"

    def log_message(self, fmt, *args):
        pass

    def send(self, status, body, content_type, cors=False, extra=None):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        if cors:
            self.send_header("Access-Control-Allow-Origin", "*")
        for key, value in (extra or {}).items():
            self.send_header(key, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        state = self.server.state
        with state.cond:
            state.requests += 1
        path = urlsplit(self.path).path
        if path in STATIC:
            name, kind = STATIC[path]
            with state.cond:
                isolate = bool(state.plan.get("isolate"))
            # Cross-origin isolation gives the page's clock its finer resolution.
            extra = {"Cross-Origin-Opener-Policy": "same-origin",
                     "Cross-Origin-Embedder-Policy": "require-corp"} if isolate else None
            return self.send(200, (PAGE / name).read_bytes(), kind, extra=extra)
        if path == "/runtime-config.js":
            if "ping=" in urlsplit(self.path).query:
                with state.cond:
                    state.probes.append(time.time())
            config = json.dumps({"VITE_API_BASE_URL": URL + "/api/v1"})
            return self.send(200, f"window.__APP_CONFIG__ = {config};\n",
                             "text/javascript; charset=utf-8")
        if path.startswith("/api/v1/health"):
            return self.send(200, '{"status":"ok"}', "application/json", cors=True)
        if path == "/call.webm" and CALL_VIDEO.exists():
            return self.send(200, CALL_VIDEO.read_bytes(), "video/webm")
        if path == "/__plan":
            with state.cond:
                plan = dict(state.plan)
            return self.send(200, json.dumps(plan), "application/json")
        if path == "/favicon.ico":
            return self.send(204, b"", "image/x-icon")
        self.send(404, "not found\n", "text/plain")

    def do_POST(self):
        path = urlsplit(self.path).path
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length > 0 else b""
        if path == "/__beacon":
            try:
                record = json.loads(raw.decode() or "{}")
            except ValueError:
                return self.send(400, "bad beacon\n", "text/plain")
            if isinstance(record, dict):
                self.server.state.add(record)
            return self.send(200, "{}", "application/json", cors=True)
        self.send(405, "method not allowed\n", "text/plain")


class BenchServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self):
        super().__init__((HOST, PORT), Handler)
        self.state = BenchState()
        self.thread = threading.Thread(target=self.serve_forever, kwargs={"poll_interval": 0.2},
                                       daemon=True)
        self.thread.start()

    def stop(self):
        self.shutdown()
        self.server_close()


# ---- processes ----------------------------------------------------------------------------


def read_stat(pid):
    """(comm, fields after the command name) of one process, or None when it is gone."""
    try:
        text = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    head, _, rest = text.rpartition(")")
    return head.split("(", 1)[1], rest.split()


def all_processes():
    procs = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = read_stat(int(entry))
            if stat:
                comm, f = stat
                procs[int(entry)] = {"comm": comm, "ppid": int(f[1]), "sid": int(f[3]),
                                     "cpu": sum(int(x) for x in f[11:15])}
    return procs


def process_tree(root):
    """The root, its descendants, and whatever else stayed in its session."""
    procs = all_processes()
    members = {root} if root in procs else set()
    changed = True
    while changed:
        changed = False
        for pid, p in procs.items():
            if pid not in members and (p["ppid"] in members or p["sid"] == root):
                members.add(pid)
                changed = True
    return {pid: procs[pid] for pid in members}


def command_name(pid, comm):
    try:
        argv0 = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0].decode(errors="replace")
        # Chromium rewrites its command line into one string.
        name = os.path.basename(argv0.split(" ")[0]) or comm
    except OSError:
        name = comm
    try:
        cmdline = Path(f"/proc/{pid}/cmdline").read_bytes().decode(errors="replace")
        m = re.search(r"--type=([\w-]+)", cmdline)
        if m:
            name += f" ({m.group(1)})"
    except OSError:
        pass
    return name


def pss_of(pid):
    """PSS and its parts in kB, from smaps_rollup."""
    values = {}
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            m = re.match(r"(Pss\w*|Rss):\s+(\d+) kB", line)
            if m:
                values[m.group(1)] = int(m.group(2))
    except OSError:
        return None
    return values


def tree_memory(root):
    total = {}
    parts = []
    for pid, p in sorted(process_tree(root).items()):
        values = pss_of(pid)
        if not values:
            continue
        parts.append({"pid": pid, "name": command_name(pid, p["comm"]), **values})
        for key, value in values.items():
            total[key] = total.get(key, 0) + value
    return {"pss_kb": total.get("Pss", 0), "total": total, "processes": parts}


def tree_cpu(root):
    """Per process: utime + stime + cutime + cstime, in clock ticks, and its name."""
    return {pid: (p["cpu"], command_name(pid, p["comm"]))
            for pid, p in process_tree(root).items()}


def wakeups_of(pid):
    """Voluntary context switches of each thread of one process, by thread name: each is a
    sleep that something woke again."""
    by_thread = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return None
    for tid in tasks:
        try:
            name = Path(f"/proc/{pid}/task/{tid}/comm").read_text().strip()
            for line in Path(f"/proc/{pid}/task/{tid}/status").read_text().splitlines():
                if line.startswith("voluntary_ctxt_switches:"):
                    key = f"{name} ({tid})"
                    by_thread[key] = by_thread.get(key, 0) + int(line.split()[1])
        except OSError:
            pass
    return by_thread


def cpu_ms(before, after):
    ticks = sum(after[pid][0] - before.get(pid, (0, ""))[0] for pid in after)
    return ticks * 1000.0 / CLK_TCK


def cpu_by_process(before, after):
    parts = {}
    for pid, (ticks, name) in after.items():
        delta = (ticks - before.get(pid, (0, ""))[0]) * 1000.0 / CLK_TCK
        parts[name] = parts.get(name, 0.0) + delta
    return parts


# ---- X ------------------------------------------------------------------------------------


def run(cmd, timeout=15):
    try:
        return subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return subprocess.CompletedProcess(cmd, 124, "", "timeout")


def windows_of(pids, name=None):
    found = []
    for pid in pids:
        cmd = ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid)]
        cmd += ["--name", name or "."]
        found += [int(w) for w in run(cmd).stdout.split()]
    return found


def window_state(wid):
    """"Normal", "Iconic" (minimised), "Withdrawn" (hidden) or "Gone", with the map state."""
    out = run(["xprop", "-id", str(wid), "WM_STATE"]).stdout
    m = re.search(r"window state:\s+(\w+)", out)
    mapped = re.search(r"Map State:\s+(\w+)", run(["xwininfo", "-id", str(wid)]).stdout)
    return (m.group(1) if m else "Withdrawn"), (mapped.group(1) if mapped else "Gone")


# ---- candidates ---------------------------------------------------------------------------


class Candidate:
    key = ""
    label = ""
    window_name = None

    def argv(self, profile):
        raise NotImplementedError

    def env(self, profile):
        env = dict(os.environ)
        for kind in ("config", "cache", "data", "runtime", "home"):
            path = profile / kind
            path.mkdir(parents=True, mode=0o700)
        env.update({"XDG_CONFIG_HOME": str(profile / "config"),
                    "XDG_CACHE_HOME": str(profile / "cache"),
                    "XDG_DATA_HOME": str(profile / "data"),
                    "XDG_RUNTIME_DIR": str(profile / "runtime"),
                    "HOME": str(profile / "home"),
                    "NO_AT_BRIDGE": "1"})
        env.pop("BRENVALE_DESKTOP_URL", None)
        return env

    def hide(self, wid):
        """Minimises the window through the window manager."""
        run(["xdotool", "windowminimize", "--sync", str(wid)])

    hide_how = "minimised (xdotool windowminimize)"


class Shell(Candidate):
    key = "shell"
    label = "Brenvale shell"
    window_name = "^Brenvale$"

    def __init__(self, program):
        self.program = program

    def argv(self, profile):
        return [str(self.program)]

    def env(self, profile):
        env = super().env(profile)
        env["BRENVALE_DESKTOP_URL"] = URL
        # The program's own log at debug level carries its start marks (see start_marks).
        env["G_MESSAGES_DEBUG"] = "brenvale"
        return env

    def hide(self, wid):
        """The user closes the window: openbox's Alt+F4, the close button's path."""
        run(["xdotool", "windowactivate", "--sync", str(wid), "key", "alt+F4"])

    hide_how = "closed by the user (Alt+F4 through openbox)"


class Surf(Candidate):
    key = "surf"
    label = "surf"

    def argv(self, profile):
        return ["surf", URL + "/"]


class Chromium(Candidate):
    key = "chromium"
    label = "Chromium app"

    def argv(self, profile):
        return ["chromium", "--no-sandbox", f"--app={URL}/",
                f"--user-data-dir={profile / 'chromium'}", "--no-first-run",
                "--no-default-browser-check", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--password-store=basic",
                f"--window-size={WINDOW[0]},{WINDOW[1]}"]


# ---- one run of one candidate -------------------------------------------------------------


class Launch:
    """One started candidate, in a session of its own; stop() ends its whole tree."""

    def __init__(self, candidate, log_dir, tag):
        self.candidate = candidate
        self.profile = Path(tempfile.mkdtemp(prefix=f"brenvale-bench-{candidate.key}-"))
        argv = candidate.argv(self.profile)
        env = candidate.env(self.profile)
        self.log_path = log_dir / f"{tag}.log"
        self.out = open(self.log_path, "wb")
        self.t0 = time.time()
        self.proc = subprocess.Popen(argv, env=env, stdout=self.out, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, start_new_session=True)
        self.pid = self.proc.pid

    def window(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pids = sorted(process_tree(self.pid))
            wins = windows_of(pids, self.candidate.window_name)
            if wins:
                return wins[-1]
            time.sleep(0.2)
        return None

    def stop(self):
        pids = set(process_tree(self.pid))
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
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        self.out.close()
        shutil.rmtree(self.profile, ignore_errors=True)


START_MARK = re.compile(r"start mark: ([\w-]+) at ([\d.]+)")


def start_marks(launch):
    """The wall-clock times (ms) of the steps the shell logs while it starts."""
    marks = {}
    launch.out.flush()
    try:
        text = launch.log_path.read_text(errors="replace")
    except OSError:
        return marks
    for m in START_MARK.finditer(text):
        marks.setdefault(m.group(1), float(m.group(2)))
    return marks


def start_breakdown(launch, beacon, probes):
    """The shell's start in its steps, in ms: each from the end of the one before."""
    t0_ms = launch.t0 * 1000.0
    marks = start_marks(launch)
    points = [("main_ms", marks.get("main")), ("loop_ms", marks.get("event-loop")), ("mapped_ms", marks.get("window-mapped")),
              ("screen_ms", marks.get("start-screen-drawn")),
              ("probe_ms", probes[0] * 1000.0 if probes else None),
              ("navigation_ms", beacon["timeOrigin"]),
              ("loaded_ms", beacon["timeOrigin"] + beacon["loadEvent"])]
    out, before = {}, t0_ms
    for key, at in points:
        if at is None:
            out[key] = None
            continue
        out[key] = at - before
        before = at
    out["screen_after_start_ms"] = (marks["start-screen-drawn"] - t0_ms
                                    if "start-screen-drawn" in marks else None)
    return out


def startup_figures(launch, beacon, probes=()):
    """Milliseconds from process start to first paint and to the load event."""
    t0_ms = launch.t0 * 1000.0
    origin = beacon["timeOrigin"]
    paint, source = None, None
    for key in ("firstContentfulPaint", "firstPaint", "framePainted"):
        if beacon.get(key) is not None:
            paint, source = beacon[key], key
            break
    figures = {
        "load_ms": origin + beacon["loadEvent"] - t0_ms,
        "paint_ms": origin + paint - t0_ms if paint is not None else None,
        "paint_source": source,
        "origin_after_start_ms": origin - t0_ms,
        "page": {k: beacon.get(k) for k in ("responseEnd", "domContentLoaded", "loadEvent",
                                            "firstPaint", "firstContentfulPaint",
                                            "framePainted")},
    }
    if launch.candidate.key == "shell":
        figures["steps"] = start_breakdown(launch, beacon, list(probes))
    return figures


class Bench:
    def __init__(self, args, settings, candidates, log_dir):
        self.args = args
        self.s = settings
        self.candidates = candidates
        self.log_dir = log_dir
        self.server = BenchServer()
        self.samples = {c.key: [] for c in candidates}
        self.bridge = []
        self.notes = []
        self.counter = 0

    def tag(self, candidate, what):
        self.counter += 1
        return f"{self.counter:03d}-{candidate.key}-{what}"

    def start(self, candidate, what, plan=None):
        tag = self.tag(candidate, what)
        self.server.state.begin(tag, plan)
        launch = Launch(candidate, self.log_dir, tag)
        beacon = self.server.state.wait(lambda r: r.get("kind") == "load", START_TIMEOUT)
        if beacon is None:
            alive = launch.proc.poll() is None
            launch.stop()
            raise RuntimeError(f"{candidate.label}: no load beacon within {START_TIMEOUT:.0f} s "
                               f"({'still running' if alive else 'exited'}); "
                               f"see {self.log_dir / (tag + '.log')}")
        return tag, launch, beacon

    def startup_only(self, candidate, keep=True):
        tag, launch, beacon = self.start(candidate, "start")
        try:
            time.sleep(1.0)
            figures = startup_figures(launch, beacon, self.server.state.probes)
        finally:
            launch.stop()
        if keep:
            self.samples[candidate.key].append({"tag": tag, **figures})
        steps = figures.get("steps")
        log(f"{candidate.label:15} start → paint {fmt_ms(figures['paint_ms'])}, "
            f"load {fmt_ms(figures['load_ms'])}"
            + ("; steps " + ", ".join(f"{k[:-3]} {fmt_ms(v)}" for k, v in steps.items())
               if steps else ""))

    def footprint(self, candidate):
        s = self.s
        tag, launch, beacon = self.start(candidate, "footprint")
        sample = {"tag": tag, **startup_figures(launch, beacon, self.server.state.probes)}
        try:
            wid = launch.window()
            if wid is None:
                raise RuntimeError(f"{candidate.label}: no visible window found")
            run(["xdotool", "windowsize", "--sync", str(wid), str(WINDOW[0]), str(WINDOW[1])])
            time.sleep(s["settle"])
            shown = tree_memory(launch.pid)
            sample["pss_shown_kb"] = shown["pss_kb"]
            sample["pss_anon_shown_kb"] = shown["total"].get("Pss_Anon")
            sample["tree_shown"] = shown
            before = tree_cpu(launch.pid)
            time.sleep(s["cpu_window"])
            after = tree_cpu(launch.pid)
            sample["cpu_shown_ms"] = cpu_ms(before, after)
            sample["cpu_shown_by_process"] = cpu_by_process(before, after)

            hidden_at = time.monotonic()
            candidate.hide(wid)
            seen = self.server.state.wait(
                lambda r: r.get("kind") == "visibility" and r.get("visibility") == "hidden",
                HIDE_TIMEOUT)
            sample["page_saw_hidden"] = seen is not None
            sample["window_state"] = window_state(wid)
            time.sleep(max(0.0, hidden_at + s["hidden_settle"] - time.monotonic()))
            before = tree_cpu(launch.pid)
            wakeups_before = wakeups_of(launch.pid)
            cpu_from = time.monotonic()
            time.sleep(max(0.0, hidden_at + s["hidden_pss_after"] - time.monotonic()))
            hidden = tree_memory(launch.pid)
            sample["pss_hidden_kb"] = hidden["pss_kb"]
            sample["tree_hidden"] = hidden
            time.sleep(max(0.0, cpu_from + s["cpu_window"] - time.monotonic()))
            after = tree_cpu(launch.pid)
            wakeups_after = wakeups_of(launch.pid)
            sample["cpu_hidden_ms"] = cpu_ms(before, after)
            if wakeups_before is not None and wakeups_after is not None:
                minutes = (time.monotonic() - cpu_from) / 60.0
                by_thread = {t: (n - wakeups_before.get(t, 0)) / minutes
                             for t, n in wakeups_after.items()}
                sample["wakeups_hidden_per_min"] = sum(by_thread.values())
                sample["wakeups_hidden_by_thread"] = {t: round(v, 1) for t, v in
                                                      sorted(by_thread.items()) if v > 0}
            sample["cpu_hidden_by_process"] = cpu_by_process(before, after)
            sample["still_running"] = launch.proc.poll() is None
        finally:
            launch.stop()
        self.samples[candidate.key].append(sample)
        log(f"{candidate.label:15} load {fmt_ms(sample['load_ms'])}, "
            f"PSS shown {fmt_mb(sample['pss_shown_kb'])} "
            f"({len(sample['tree_shown']['processes'])} processes), "
            f"hidden {fmt_mb(sample['pss_hidden_kb'])}, CPU shown {sample['cpu_shown_ms']:.0f} ms, "
            f"hidden {sample['cpu_hidden_ms']:.0f} ms; window {sample['window_state'][0]}, "
            f"page hidden: {sample['page_saw_hidden']}; wake-ups per minute hidden by thread "
            f"of the main process: {sample.get('wakeups_hidden_by_thread')}")

    def bridge_run(self, shell):
        s = self.s
        plan = {"isolate": True, "bridge": [
            {"command": "desktop_target", "count": s["target_calls"], "warmup": 200},
            {"command": "desktop_offline_kit", "count": s["kit_calls"], "warmup": 10},
        ]}
        tag, launch, _ = self.start(shell, "bridge", plan)
        perf = None
        try:
            if self.args.perf and not self.bridge:
                perf = self.profile(launch, "bridge")
            result = self.server.state.wait(lambda r: r.get("kind") == "bridge", BRIDGE_TIMEOUT)
        finally:
            if perf:
                self.finish_profile(*perf)
            launch.stop()
        if result is None or "results" not in result:
            raise RuntimeError(f"the bridge run brought no results: {result}")
        by_command = {r["command"]: r for r in result["results"]}
        by_command["clock"] = {"crossOriginIsolated": result.get("crossOriginIsolated"),
                               "step_ms": result.get("clockStep")}
        self.bridge.append(by_command)
        t = by_command["desktop_target"]["stats"]
        k = by_command["desktop_offline_kit"]["stats"]
        log(f"{shell.label:15} desktop_target median {t['median']:.3f} ms, p99 {t['p99']:.3f} ms "
            f"(mean {t['mean']:.3f}); desktop_offline_kit median {k['median']:.3f} ms; "
            f"page clock step {by_command['clock']['step_ms']} ms, "
            f"isolated {by_command['clock']['crossOriginIsolated']}")

    def attempt(self, step, *args):
        """One run; a failed run is noted and the bench goes on with the next."""
        try:
            step(*args)
        except Exception as err:  # noqa: BLE001 - any failure of one run
            log(f"run failed: {err}")
            self.notes.append(str(err))

    def profile(self, launch, name, seconds=10):
        """perf samples of the whole tree for a few seconds, with call graphs."""
        pids = ",".join(str(p) for p in sorted(process_tree(launch.pid)))
        data = self.log_dir / f"{name}.perf.data"
        proc = subprocess.Popen(["perf", "record", "-q", "-F", "999", "-g", "-o", str(data),
                                 "-p", pids, "--", "sleep", str(seconds)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return proc, data, name

    def finish_profile(self, proc, data, name):
        try:
            proc.wait(30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(5)
        out = self.log_dir.parent / f"{name}-profile.txt"
        by_process = run(["perf", "report", "-i", str(data), "--stdio", "--no-children",
                          "--sort", "comm,dso", "-g", "none", "--percent-limit", "1"],
                         timeout=120).stdout
        by_symbol = run(["perf", "report", "-i", str(data), "--stdio", "--no-children",
                         "--sort", "comm,dso,sym", "-g", "none", "--percent-limit", "0.5"],
                        timeout=120).stdout
        out.write_text(by_process + "\n\n" + by_symbol)
        log(f"profile of the {name} run written to {out}")

    def go(self):
        s = self.s
        try:
            if s["warmup"]:
                log("warm-up round (not counted)")
                for c in self.candidates:
                    self.attempt(self.startup_only, c, False)
            for r in range(s["start_rounds"]):
                log(f"start-up round {r + 1}/{s['start_rounds']}")
                for c in self.candidates:
                    self.attempt(self.startup_only, c)
            for r in range(s["rounds"]):
                log(f"footprint round {r + 1}/{s['rounds']}")
                for c in self.candidates:
                    self.attempt(self.footprint, c)
            shell = next((c for c in self.candidates if c.key == "shell"), None)
            if shell:
                for r in range(s["bridge_runs"]):
                    log(f"bridge run {r + 1}/{s['bridge_runs']}")
                    self.attempt(self.bridge_run, shell)
        finally:
            self.server.stop()


# ---- figures and the table ----------------------------------------------------------------


def fmt_ms(v):
    return "—" if v is None else f"{v:.0f} ms"


def fmt_mb(kb):
    return "—" if kb is None else f"{kb / 1024:.0f} MB"


def median_of(samples, key):
    values = [s[key] for s in samples if s.get(key) is not None]
    return statistics.median(values) if values else None


def stripped_size(program):
    with tempfile.TemporaryDirectory() as tmp:
        copy = Path(tmp) / "brenvale-desktop"
        result = run(["strip", "-o", str(copy), str(program)], timeout=60)
        if result.returncode != 0:
            return None
        return copy.stat().st_size


def package_version(name):
    out = run(["dpkg-query", "-W", "-f=${Version}", name]).stdout.strip()
    return out or "?"


def machine():
    cpu = "?"
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    mem_kb = 0
    for line in Path("/proc/meminfo").read_text().splitlines():
        if line.startswith("MemTotal"):
            mem_kb = int(line.split()[1])
    try:
        debian = Path("/etc/debian_version").read_text().strip()
    except OSError:
        debian = "?"
    return (f"{cpu}, {os.cpu_count()} cores, {mem_kb / 1048576:.0f} GiB RAM, "
            f"Debian {debian}, Linux {platform.release()}; Xvfb 1920 × 1080 with openbox")


def ratio(a, b):
    if a is None or b in (None, 0):
        return "—"
    return f"{a / b:.2f} ×"


def verdict(value, limit):
    """"met", or by how much the figure misses its goal."""
    if value is None:
        return "—"
    if value <= limit:
        return "met"
    return f"missed by {(value / limit - 1) * 100:.0f} %"


STEPS = [("main_ms", "process start → main (the libraries loaded)"),
         ("loop_ms", "main → event loop (configuration, facilities, engine, display)"),
         ("mapped_ms", "event loop → window mapped"),
         ("screen_ms", "window mapped → start screen drawn"),
         ("probe_ms", "start screen drawn → its probe reaches the panel"),
         ("navigation_ms", "probe → navigation to the panel"),
         ("loaded_ms", "navigation → panel loaded")]


def build_report(bench, settings, program, size, mode, load_before, started):
    samples = bench.samples
    med = {k: {} for k in samples}
    for key, ss in samples.items():
        for field in ("paint_ms", "load_ms", "pss_shown_kb", "pss_anon_shown_kb",
                      "pss_hidden_kb", "cpu_shown_ms",
                      "cpu_hidden_ms", "wakeups_hidden_per_min"):
            med[key][field] = median_of(ss, field)
        steps = [s["steps"] for s in ss if s.get("steps")]
        for field, _ in STEPS + [("screen_after_start_ms", "")]:
            med[key][field] = median_of(steps, field)
        procs = [len(s["tree_shown"]["processes"]) for s in ss if "tree_shown" in s]
        med[key]["processes"] = statistics.median(procs) if procs else None

    keys = [c.key for c in bench.candidates]
    peers = [c for c in bench.candidates if c.key != "shell"]
    window = settings["cpu_window"]

    def cell(key, field, unit):
        v = med.get(key, {}).get(field)
        if v is None:
            return "—"
        if unit == "ms":
            return f"{v:.0f} ms"
        if unit == "MB":
            return f"{v / 1024:.0f} MB"
        if unit == "cpu":
            return f"{v:.0f} ms"
        return f"{v:.3g}"

    shell_med = med.get("shell", {})

    def of(key, field):
        return med.get(key, {}).get(field)

    def by_peer(field, limits):
        """The goal on the shell's ratio to each peer: "≤ 0.85 × surf (met)"."""
        parts = []
        for peer, limit in limits:
            r = (shell_med.get(field) / of(peer, field)
                 if shell_med.get(field) is not None and of(peer, field) else None)
            label = next((c.label for c in bench.candidates if c.key == peer), None)
            if label is None:
                continue  # the peer was left out of this run
            parts.append(f"≤ {limit} × {label} ({verdict(r, limit)})")
        return "; ".join(parts)

    def absolute(field, limit, unit, scale=1.0):
        v = shell_med.get(field)
        return f"≤ {limit:g} {unit} ({verdict(None if v is None else v * scale, limit)})"

    rows = [
        ("start → first paint", "paint_ms", "ms", ""),
        ("start → panel loaded", "load_ms", "ms",
         by_peer("load_ms", [("chromium", 0.9), ("surf", 0.85)])),
        (f"PSS, shown, {settings['settle']:.0f} s after load", "pss_shown_kb", "MB",
         "≤ 0.8 × surf, ≤ 0.6 × Chromium"),
        ("… of which anonymous (Pss_Anon)", "pss_anon_shown_kb", "MB", ""),
        (f"PSS after {settings['hidden_pss_after']:.0f} s hidden", "pss_hidden_kb", "MB",
         absolute("pss_hidden_kb", 150, "MB", 1 / 1024)),
        ("processes in the tree", "processes", "n", ""),
        (f"idle CPU, shown, over {window:.0f} s", "cpu_shown_ms", "cpu", ""),
        (f"idle CPU, hidden, over {window:.0f} s", "cpu_hidden_ms", "cpu",
         by_peer("cpu_hidden_ms", [("surf", 1.05)])),
        ("wake-ups of the main process per minute, hidden", "wakeups_hidden_per_min", "n",
         absolute("wakeups_hidden_per_min", 1, "")),
    ]
    head = ["Figure"] + [c.label for c in bench.candidates]
    head += [f"shell ÷ {c.label}" for c in peers] + ["Goal"]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for title, field, unit, target in rows:
        cells = [title] + [cell(k, field, unit) for k in keys]
        cells += [ratio(med.get("shell", {}).get(field), med[c.key].get(field)) for c in peers]
        lines.append("| " + " | ".join(cells + [target]) + " |")

    blank = ["—"] * (len(keys) - 1 + len(peers))
    if any(shell_med.get(f) is not None for f, _ in STEPS):
        for field, title in STEPS:
            lines.append("| " + " | ".join([f"… {title}", fmt_ms(shell_med.get(field))] + blank
                                            + [""]) + " |")
        lines.append("| " + " | ".join(
            ["start → start screen drawn", fmt_ms(shell_med.get("screen_after_start_ms"))]
            + blank + [absolute("screen_after_start_ms", 150, "ms")]) + " |")
    if bench.bridge:
        t_med = statistics.median(b["desktop_target"]["stats"]["median"] for b in bench.bridge)
        t_p99 = statistics.median(b["desktop_target"]["stats"]["p99"] for b in bench.bridge)
        t_mean = statistics.median(b["desktop_target"]["stats"]["mean"] for b in bench.bridge)
        k_med = statistics.median(b["desktop_offline_kit"]["stats"]["median"]
                                  for b in bench.bridge)
        n_t = bench.bridge[0]["desktop_target"]["stats"]["n"]
        n_k = bench.bridge[0]["desktop_offline_kit"]["stats"]["n"]
        lines.append("| " + " | ".join(
            [f"`desktop_target` round trip, median / p99 ({n_t} calls)",
             f"{t_med:.3f} / {t_p99:.3f} ms"] + blank
            + [f"median ≤ 0.3 ms ({verdict(t_med, 0.3)}), p99 ≤ 1 ms ({verdict(t_p99, 1.0)})"])
            + " |")
        lines.append("| " + " | ".join(
            ["`desktop_target`, mean (elapsed ÷ calls)", f"{t_mean:.3f} ms"] + blank + [""])
            + " |")
        lines.append("| " + " | ".join(
            [f"`desktop_offline_kit` round trip, median ({n_k} calls)", f"{k_med:.3f} ms"]
            + blank + [f"≤ 2 ms ({verdict(k_med, 2.0)})"]) + " |")
    if size is not None:
        lines.append("| " + " | ".join(
            ["stripped program", f"{size / 1048576:.2f} MiB ({size} B)"] + blank + ["≤ 2 MB"])
            + " |")

    counts = {c.label: len(samples[c.key]) for c in bench.candidates}
    footprint_counts = {c.label: sum(1 for s in samples[c.key] if "pss_shown_kb" in s)
                        for c in bench.candidates}
    paint_sources = {c.label: sorted({s.get("paint_source") for s in samples[c.key]} - {None})
                     for c in bench.candidates}
    hide_notes = []
    for c in bench.candidates:
        states = sorted({f"{s['window_state'][0]}/{s['window_state'][1]}"
                         for s in samples[c.key] if "window_state" in s})
        saw = [s["page_saw_hidden"] for s in samples[c.key] if "page_saw_hidden" in s]
        hide_notes.append(f"{c.label}: {c.hide_how}; X window state {', '.join(states) or '—'}; "
                          f"page reported `hidden` in {sum(saw)}/{len(saw)} runs")

    out = []
    title = "Side by side: the shell, surf and Chromium's app mode"
    out.append(f"## {title}" + (" (quick mode)" if mode == "quick" else ""))
    out.append("")
    out.append(f"Taken {started:%Y-%m-%d %H:%M} UTC on {machine()}. "
               f"Load average when the run began: {load_before}.")
    if mode == "quick":
        out.append("")
        out.append("**Quick mode**: one round, short windows; a check that the harness works, "
                   "not figures to quote.")
    out.append("")
    out.extend(lines)
    out.append("")
    out.append(f"Medians over {', '.join(f'{k} {v}' for k, v in counts.items())} starts "
               f"(memory and CPU over {', '.join(f'{k} {v}' for k, v in footprint_counts.items())}"
               f" runs); candidates ran in turn, each with fresh profile folders. "
               f"Bridge figures from {len(bench.bridge)} run(s) of the shell, timed in the page.")
    out.append("")
    out.append("- Engines: WebKitGTK " + package_version("libwebkit2gtk-4.1-0")
               + " (the shell, and surf " + package_version("surf") + ", built on the same "
               "library), Chromium " + package_version("chromium") + ".")
    out.append("- Start: from the harness's clock just before it starts the process to the "
               "page's `performance.timeOrigin` plus its paint and load timings; the shell's "
               "figure includes its start screen and the probe. First paint: "
               + "; ".join(f"{k}: {', '.join(v) or '—'}" for k, v in paint_sources.items())
               + ".")
    out.append("- Memory: PSS from `/proc/PID/smaps_rollup`, summed over the process, its "
               "descendants and its session. CPU: utime + stime (with reaped children's) of "
               "the same tree.")
    out.append("- Hidden: " + "; ".join(hide_notes) + ".")
    if bench.notes:
        out.append(f"- Failed runs ({len(bench.notes)}): " + "; ".join(bench.notes) + ".")
    out.append("- Not in any tree: the accessibility bus (at-spi-bus-launcher, at-spi2-registryd), "
               "which WebKit's web process asks the session bus to start once per session, "
               "and this page's server.")
    out.append("")
    out.append("Process trees (last run of each, shown):")
    out.append("")
    for c in bench.candidates:
        last = next((s for s in reversed(samples[c.key]) if "tree_shown" in s), None)
        if not last:
            continue
        parts = ", ".join(f"{p['name']} {p['Pss'] / 1024:.0f}"
                          for p in last["tree_shown"]["processes"])
        out.append(f"- {c.label} ({fmt_mb(last['pss_shown_kb'])}): {parts} (MB)")
    out.append("")
    out.append("Idle CPU by process (last run of each; shown / hidden, ms):")
    out.append("")
    for c in bench.candidates:
        last = next((s for s in reversed(samples[c.key]) if "cpu_hidden_by_process" in s), None)
        if not last:
            continue
        names = sorted(set(last["cpu_shown_by_process"]) | set(last["cpu_hidden_by_process"]))
        parts = ", ".join(f"{n} {last['cpu_shown_by_process'].get(n, 0):.0f} / "
                          f"{last['cpu_hidden_by_process'].get(n, 0):.0f}" for n in names)
        out.append(f"- {c.label}: {parts}")
    return "\n".join(out) + "\n", med


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True, type=Path)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--rounds", type=int, help="footprint rounds")
    parser.add_argument("--start-rounds", type=int, help="start-up-only rounds")
    parser.add_argument("--bridge-runs", type=int)
    parser.add_argument("--settle", type=float, help="seconds from load to the shown figures")
    parser.add_argument("--cpu-window", type=float, help="seconds of each idle-CPU window")
    parser.add_argument("--hidden-pss-after", type=float,
                        help="seconds from hiding to the hidden memory figure")
    parser.add_argument("--only", help="comma-separated candidates: shell,surf,chromium")
    parser.add_argument("--perf", action="store_true",
                        help="profile the shell's tree (perf) during the first bridge run")
    parser.add_argument("--results", type=Path, default=HERE / "results")
    args = parser.parse_args()

    settings = dict(QUICK if args.quick else FULL)
    for name in ("rounds", "start_rounds", "bridge_runs", "settle", "cpu_window",
                 "hidden_pss_after"):
        if getattr(args, name) is not None:
            settings[name] = getattr(args, name)
    mode = "quick" if args.quick else "full"
    program = args.program.resolve()

    candidates = [Shell(program), Surf(), Chromium()]
    if args.only:
        wanted = set(args.only.split(","))
        candidates = [c for c in candidates if c.key in wanted]

    args.results.mkdir(parents=True, exist_ok=True)
    log_dir = args.results / "logs"
    shutil.rmtree(log_dir, ignore_errors=True)
    log_dir.mkdir(parents=True)
    started = datetime.datetime.now(datetime.timezone.utc)
    load_before = " ".join(Path("/proc/loadavg").read_text().split()[:3])
    log(f"{mode} run; load average {load_before}; settings {settings}")

    # The end-to-end tests' StatusNotifierWatcher, with a host: a desktop with a tray.
    tray_log = log_dir / "tray.jsonl"
    watcher = subprocess.Popen(
        [DEBIAN_PYTHON, str(REPO / "tests" / "e2e" / "desktop_peers.py"), "watcher",
         "--address", os.environ["DBUS_SESSION_BUS_ADDRESS"], "--log", str(tray_log)],
        stdout=subprocess.DEVNULL, stderr=open(log_dir / "tray.log", "w"))
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and '"ready"' not in (
            tray_log.read_text() if tray_log.exists() else ""):
        time.sleep(0.1)
    if '"ready"' not in (tray_log.read_text() if tray_log.exists() else ""):
        log("the tray watcher did not start: the shell will minimise instead of hiding")

    bench = Bench(args, settings, candidates, log_dir)
    try:
        bench.go()
    finally:
        watcher.terminate()
        try:
            watcher.wait(5)
        except subprocess.TimeoutExpired:
            watcher.kill()

    size = stripped_size(program) if any(c.key == "shell" for c in candidates) else None
    text, med = build_report(bench, settings, program, size, mode, load_before, started)
    name = "quick" if args.quick else "latest"
    (args.results / f"{name}.md").write_text(text)
    (args.results / f"{name}.json").write_text(json.dumps(
        {"mode": mode, "settings": settings, "started": started.isoformat(),
         "medians": med, "samples": bench.samples, "bridge": bench.bridge,
         "stripped_size": size}, indent=1))
    print()
    print(text)
    log(f"written to {args.results / (name + '.md')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
