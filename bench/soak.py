#!/usr/bin/env python3
"""The soak: the real program against the demo panel for a long stretch of a working day.

Run it through bench/soak, which provides the X server (Xvfb with openbox), a private session
bus and a private network namespace. This script starts the demo panel (tests/panel/server.py)
on the allowed origin, python3-dbusmock's notification server and the end-to-end tests'
StatusNotifierWatcher (the tray host), then the program, and drives a day's traffic in
five-minute rounds:

- a notification every 10 s; every third one is clicked (the panel gets its route and the
  window comes up), the others expire at the server 8 s after they came;
- the unread count changed every 15 s;
- the window closed to the tray and brought back from the tray's "Open Brenvale" twice a round;
- "Refresh all" from the tray once a round;
- the panel and its API unreachable for 45 s once a round (the offline screen comes and lifts);
- the last 30 s of a round quiet: every notification answered, the window shown, the panel up.

At the end of each quiet stretch (and once before the first round) it samples the program's
whole tree (the program, its web and network processes): proportional memory (PSS, from
/proc/PID/smaps_rollup), threads and open file descriptors, each the median of seven
readings over 15 s, and checks that the panel still answers a bridge call. At the end it compares the last sample with the one after the first
round: memory within 10 %, threads and files equal.
"""

import argparse
import datetime
import json
import os
import platform
import re
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent
sys.path.insert(0, str(REPO / "tests" / "e2e"))

from compare import command_name, process_tree, pss_of  # noqa: E402
from desktop_peers import NotificationPeer, TrayItem, TrayWatcher, notify_threads, press  # noqa: E402
from harness import (ALLOWED_PORT, PanelServer, Program, WaitTimeout, viewable_windows,  # noqa: E402
                     wait_until)

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
ROUND_S = 300
QUIET_S = 30
NOTIFY_EVERY_S = 10
CLICK_EVERY = 3
EXPIRE_AFTER_S = 8
UNREAD_EVERY_S = 15
# (offset in the round, what happens)
PLAN = [
    (45, "hide"),
    (75, "show"),
    (110, "refresh"),
    (140, "offline"),
    (185, "online"),
    (215, "hide"),
    (250, "show"),
]
# The kinds of traffic, by the name --traffic gives them, and what each brings into a round.
TRAFFIC = {
    "notify": ("notify",),
    "unread": ("unread",),
    "windows": ("hide", "show"),
    "refresh": ("refresh",),
    "drops": ("offline", "online"),
}
MEMORY_MARGIN = 0.10
# A Notify call in python3-dbusmock's log: time, app name, replaces id, icon, summary, ...
NOTIFY_LINE = re.compile(r'^\S+ Notify "(?:[^"\\]|\\.)*" \d+ "(?:[^"\\]|\\.)*" "((?:[^"\\]|\\.)*)"')
# Each sample is the median of this many readings, this far apart.
READINGS = 7
READING_GAP_S = 2.5


def log(text):
    stamp = datetime.datetime.now().strftime("%H:%M:%S")
    print(f"[{stamp}] {text}", flush=True)


# ---- figures ------------------------------------------------------------------------------


def count_entries(path):
    try:
        return len(os.listdir(path))
    except OSError:
        return 0


def sample_tree(root):
    """PSS, threads and open files of the program and every process of its session."""
    processes = []
    for pid, p in sorted(process_tree(root).items()):
        values = pss_of(pid)
        if not values:
            continue
        processes.append({
            "pid": pid,
            "name": command_name(pid, p["comm"]),
            "pss_kb": values.get("Pss", 0),
            "pss_anon_kb": values.get("Pss_Anon", 0),
            "threads": count_entries(f"/proc/{pid}/task"),
            "fds": count_entries(f"/proc/{pid}/fd"),
        })
    total = {key: sum(p[key] for p in processes)
             for key in ("pss_kb", "pss_anon_kb", "threads", "fds")}
    shell = next((p for p in processes if p["pid"] == root), None)
    return {"total": total, "shell": shell, "processes": processes}


def load_average():
    return os.getloadavg()


# ---- the soak -----------------------------------------------------------------------------


class Soak:

    def __init__(self, args):
        self.args = args
        self.log_dir = Path(args.logs)
        self.log_dir.mkdir(parents=True, exist_ok=True)
        self.tmp = Path(tempfile.mkdtemp(prefix="brenvale-soak-"))
        self.bus = os.environ["DBUS_SESSION_BUS_ADDRESS"]
        self.samples = []
        self.counts = {"notifications": 0, "clicked": 0, "expired": 0, "unread": 0,
                       "hides": 0, "shows": 0, "refreshes": 0, "drops": 0,
                       "failed_steps": 0}
        self.pending = []          # (due, notification id, "click" | "expire")
        self.answered = set()      # notification ids clicked or expired
        self.summaries = []        # of the notifications shown, in order
        self.log_offset = 0
        self.started = None

    # -- the world around the program

    def env(self):
        env = dict(os.environ)
        for kind in ("config", "runtime", "cache", "data", "home"):
            path = self.tmp / kind
            path.mkdir(mode=0o700, exist_ok=True)
        env.update({
            "XDG_CONFIG_HOME": str(self.tmp / "config"),
            "XDG_RUNTIME_DIR": str(self.tmp / "runtime"),
            "XDG_CACHE_HOME": str(self.tmp / "cache"),
            "XDG_DATA_HOME": str(self.tmp / "data"),
            "HOME": str(self.tmp / "home"),
            "NO_AT_BRIDGE": "1",
            "BRENVALE_DESKTOP_URL": PANEL,
        })
        return env

    def start(self):
        self.panel = PanelServer(self.log_dir, port=ALLOWED_PORT)
        self.notifications = NotificationPeer(self.bus, self.log_dir)
        self.watcher = TrayWatcher(self.bus, self.log_dir)
        self.program = Program(self.env(), [], self.log_dir, "brenvale-desktop",
                               path=self.args.program)
        service = wait_until(lambda: self.watcher.items(), 60, "the program's tray item")[0]
        self.watcher.wait_host_asked(self.watcher.sender_of(service))
        self.tray = TrayItem(self.bus, service)
        self.panel.wait_report(lambda r: r.get("kind") == "listen" and r.get("role") == "main",
                               90, "the panel to load and listen to the shell")
        wait_until(lambda: viewable_windows(self.program.pid), 60, "the window on screen")

    def stop(self):
        for part in ("program", "watcher", "notifications", "panel"):
            thing = getattr(self, part, None)
            if thing is not None:
                try:
                    thing.stop()
                except Exception as err:  # a stop that fails must not hide the figures
                    log(f"stopping the {part}: {err}")

    # -- traffic

    def step(self, what, action):
        try:
            action()
        except (WaitTimeout, OSError, subprocess.SubprocessError, AssertionError) as err:
            self.counts["failed_steps"] += 1
            log(f"{what} failed: {err}")

    def shown(self):
        """The summaries of the notifications shown so far, in order (the n-th got the id n),
        read from the server's call log as it grows: its lines carry each picture, so asking
        the server for all its calls gets slower with every notification."""
        with open(self.notifications.log, "rb") as log_file:
            log_file.seek(self.log_offset)
            chunk = log_file.read()
        end = chunk.rfind(b"\n") + 1
        self.log_offset += end
        for line in chunk[:end].decode(errors="replace").splitlines():
            m = NOTIFY_LINE.match(line)
            if m:
                self.summaries.append(m.group(1))
        return self.summaries

    def notify(self, n):
        def run():
            title = f"Message {n}"
            result = self.panel.invoke("desktop_notify", {"payload": {
                "title": title, "body": f"A new message in the soak ({n})",
                "route": f"/mail/inbox/{n}", "urgent": False}})
            if result.get("outcome") != "resolved":
                raise AssertionError(f"desktop_notify: {result}")
            shown = wait_until(lambda: title in self.shown() and self.summaries, 20,
                               f"notification {n} at the server", interval=0.2)
            ids = [i + 1 for i, summary in enumerate(shown) if summary == title]
            self.counts["notifications"] += 1
            kind = "click" if n % CLICK_EVERY == 0 else "expire"
            delay = 4 if kind == "click" else EXPIRE_AFTER_S
            self.pending.append((time.monotonic() + delay, ids[0], kind))
        self.step(f"notification {n}", run)

    def answer_due(self, everything=False):
        now = time.monotonic()
        due = [p for p in self.pending if everything or p[0] <= now]
        self.pending = [p for p in self.pending if p not in due]
        for _, notification_id, kind in due:
            self.answered.add(notification_id)
            if kind == "click":
                self.step("click", lambda: self.notifications.click(notification_id))
                self.counts["clicked"] += 1
            else:
                # What a server sends when a notification expires (reason 1).
                self.step("expiry", lambda: self.notifications.close(notification_id, 1))
                self.counts["expired"] += 1

    def unread(self, n):
        def run():
            result = self.panel.invoke("desktop_set_unread", {"count": n % 12})
            if result.get("outcome") != "resolved":
                raise AssertionError(f"desktop_set_unread: {result}")
            self.counts["unread"] += 1
        self.step("unread count", run)

    def hide(self):
        def run():
            shown = viewable_windows(self.program.pid)
            if not shown:
                return
            press(shown[0], "alt+F4")
            wait_until(lambda: not viewable_windows(self.program.pid), 20,
                       "the window to leave the screen")
            self.counts["hides"] += 1
        self.step("hide", run)

    def show(self):
        def run():
            if viewable_windows(self.program.pid):
                return
            self.tray.click("Open Brenvale")
            wait_until(lambda: viewable_windows(self.program.pid), 20, "the window to come back")
            self.counts["shows"] += 1
        self.step("show", run)

    def refresh(self):
        def run():
            self.tray.click("Refresh all")
            self.counts["refreshes"] += 1
        self.step("refresh all", run)

    def offline(self, down):
        def run():
            mode = "down" if down else "up"
            self.panel.control(panel=mode, health=mode)
            if down:
                self.counts["drops"] += 1
        self.step("network drop" if down else "network back", run)

    # -- sampling

    def expire_the_rest(self):
        """Expires what the program showed on its own (the notice at the first close)."""
        def run():
            for index, _ in enumerate(self.shown()):
                if index + 1 not in self.answered and all(p[1] != index + 1
                                                          for p in self.pending):
                    self.answered.add(index + 1)
                    self.notifications.close(index + 1, 1)
        self.step("expiring the program's own notices", run)

    def settle(self):
        """The quiet end of a round: everything answered, the window up, the panel up."""
        self.answer_due(everything=True)
        self.expire_the_rest()
        self.offline(False)
        self.show()

    def steady_figures(self):
        """The median of a few readings a couple of seconds apart: the engine's pools of
        helper threads and its idle connections come and go by themselves."""
        readings = []
        for i in range(READINGS):
            if i:
                time.sleep(READING_GAP_S)
            readings.append(sample_tree(self.program.pid))
        middle = lambda values: int(statistics.median(values))  # noqa: E731
        total = {key: middle([r["total"][key] for r in readings]) for key in readings[0]["total"]}
        by_name = {}
        for r in readings:
            for p in r["processes"]:
                by_name.setdefault(p["name"], []).append(p)
        processes = [{"name": name, **{key: middle([p[key] for p in ps])
                                        for key in ("pss_kb", "pss_anon_kb", "threads", "fds")}}
                     for name, ps in by_name.items()]
        shell = readings[-1]["shell"]
        if shell:
            shell = next((p for p in processes if p["name"] == shell["name"]), shell)
        return {"total": total, "shell": shell, "processes": processes,
                "readings": [r["total"] for r in readings]}

    def sample(self, label):
        answered = self.answers()
        figures = self.steady_figures()
        record = {
            "label": label,
            "at_s": round(time.monotonic() - self.started),
            "time": datetime.datetime.now().isoformat(timespec="seconds"),
            "load": [round(x, 2) for x in load_average()],
            "notify_workers": notify_threads(self.program.pid),
            "answers": answered,
            "counts": dict(self.counts),
            **figures,
        }
        self.samples.append(record)
        total = figures["total"]
        shell = figures["shell"] or {}
        log(f"{label}: PSS {total['pss_kb'] / 1024:.1f} MiB (anon {total['pss_anon_kb'] / 1024:.1f}),"
            f" threads {total['threads']} (shell {shell.get('threads')}), open files "
            f"{total['fds']} (shell {shell.get('fds')}), {len(figures['processes'])} processes, "
            f"load {record['load'][0]}, panel answers: {answered}")
        self.write()
        # The server keeps what the pages report; forget it, or a long day fills it up.
        self.panel.control(clear=True)
        self.panel._reports.clear()
        self.panel._requests.clear()

    def answers(self):
        try:
            result = self.panel.invoke("desktop_target")
            return result.get("outcome") == "resolved" and result.get("value") == PANEL
        except (WaitTimeout, OSError):
            return False

    # -- the run

    def run(self):
        self.start()
        self.started = time.monotonic()
        log(f"the panel is up; settling for {self.args.settle} s")
        time.sleep(self.args.settle)
        self.sample("start")
        length = self.args.round
        scale = length / ROUND_S
        rounds = max(1, round(self.args.minutes * 60 / length))
        quiet = QUIET_S * scale
        n = 0
        wanted = {kind for name in self.args.traffic for kind in TRAFFIC[name]}
        plan = sorted(step for step in
                      [(o * scale, kind) for o, kind in PLAN]
                      + [(o, "notify") for o in range(5, int(length - quiet), NOTIFY_EVERY_S)]
                      + [(o, "unread") for o in range(0, int(length - quiet), UNREAD_EVERY_S)]
                      if step[1] in wanted)
        for index in range(1, rounds + 1):
            begin = time.monotonic()
            for offset, kind in plan:
                while True:
                    self.answer_due()
                    left = begin + offset - time.monotonic()
                    if left <= 0:
                        break
                    time.sleep(min(left, 0.5))
                if not self.program.running():
                    raise RuntimeError(f"the program ended with status "
                                       f"{self.program.proc.returncode}")
                if kind == "notify":
                    n += 1
                    self.notify(n)
                elif kind == "unread":
                    self.unread(n)
                elif kind == "hide":
                    self.hide()
                elif kind == "show":
                    self.show()
                elif kind == "refresh":
                    self.refresh()
                elif kind == "offline":
                    self.offline(True)
                elif kind == "online":
                    self.offline(False)
            self.settle()
            left = begin + length - time.monotonic()
            if left > 0:
                time.sleep(left)
            self.sample(f"round {index}")

    # -- the outcome

    def verdict(self):
        if len(self.samples) < 3:
            return []
        first, last = self.samples[1], self.samples[-1]
        a, b = first["total"], last["total"]
        def growth(key):
            return (b[key] - a[key]) / a[key] if a[key] else 0.0
        return [
            ("memory (PSS) within 10 %", f"{a['pss_kb'] / 1024:.1f} → {b['pss_kb'] / 1024:.1f} MiB "
             f"({growth('pss_kb') * 100:+.1f} %)", abs(growth('pss_kb')) <= MEMORY_MARGIN),
            # PSS shares pages with every other process that maps them (other WebKit programs
            # on the machine lower it); the anonymous part is the program's own.
            ("anonymous memory (Pss_Anon) within 10 %",
             f"{a['pss_anon_kb'] / 1024:.1f} → {b['pss_anon_kb'] / 1024:.1f} MiB "
             f"({growth('pss_anon_kb') * 100:+.1f} %)", abs(growth('pss_anon_kb')) <= MEMORY_MARGIN),
            ("threads equal", f"{a['threads']} → {b['threads']}", a["threads"] == b["threads"]),
            ("open files equal", f"{a['fds']} → {b['fds']}", a["fds"] == b["fds"]),
            ("the panel answered at every sample", "",
             all(s["answers"] for s in self.samples)),
        ]

    def markdown(self):
        lines = [
            "# Soak",
            "",
            f"{self.args.minutes:g} minutes of the program against the demo panel, in rounds of "
            f"{self.args.round / 60:g} minutes (see bench/soak.py), {datetime.date.today().isoformat()}.",
            "Traffic driven: " + (", ".join(self.args.traffic) or "none (the panel on its own)")
            + ".",
            f"Machine: {platform.platform()}, {os.cpu_count()} cores; load average at each "
            "sample in the table (a shared machine: other builds and tests ran meanwhile).",
            "",
            "| sample | taken at | PSS MiB | of it anon | threads (shell) | open files (shell) "
            "| processes | load | panel answers |",
            "|---|---|---|---|---|---|---|---|---|",
        ]
        for s in self.samples:
            t, shell = s["total"], s["shell"] or {}
            lines.append(f"| {s['label']} | {s['at_s'] / 60:.0f} min | {t['pss_kb'] / 1024:.1f} | "
                         f"{t['pss_anon_kb'] / 1024:.1f} | {t['threads']} ({shell.get('threads')}) | "
                         f"{t['fds']} ({shell.get('fds')}) | {len(s['processes'])} | "
                         f"{s['load'][0]:.2f} | {'yes' if s['answers'] else 'NO'} |")
        lines += ["", "(\"taken at\": minutes since the panel came up; a round lasts longer than "
                  "planned when the machine is slow to answer the driver.)", "",
                  "| goal (last sample against the one after the first round) | figures | met |",
                  "|---|---|---|"]
        for goal, figures, met in self.verdict():
            lines.append(f"| {goal} | {figures} | {'yes' if met else 'NO'} |")
        lines += ["", "Traffic: " + ", ".join(f"{k} {v}" for k, v in self.counts.items()), ""]
        if len(self.samples) >= 2:
            first = {p["name"]: p for p in self.samples[min(1, len(self.samples) - 1)]["processes"]}
            lines += ["Each process, after the first round and at the last sample:", "",
                      "| process | PSS MiB | of it anon | threads | open files |",
                      "|---|---|---|---|---|"]
            for p in self.samples[-1]["processes"]:
                a = first.get(p["name"], p)
                lines.append(
                    f"| {p['name']} | {a['pss_kb'] / 1024:.1f} → {p['pss_kb'] / 1024:.1f} | "
                    f"{a['pss_anon_kb'] / 1024:.1f} → {p['pss_anon_kb'] / 1024:.1f} | "
                    f"{a['threads']} → {p['threads']} | {a['fds']} → {p['fds']} |")
        return "\n".join(lines) + "\n"

    def write(self):
        out = Path(self.args.results)
        out.mkdir(parents=True, exist_ok=True)
        (out / "soak.json").write_text(json.dumps(
            {"minutes": self.args.minutes, "samples": self.samples, "counts": self.counts},
            indent=1))
        (out / "soak.md").write_text(self.markdown())


def traffic_kinds(text):
    names = [] if text.strip() == "none" else [n.strip() for n in text.split(",") if n.strip()]
    unknown = [n for n in names if n not in TRAFFIC]
    if unknown:
        raise argparse.ArgumentTypeError(
            f"unknown traffic {', '.join(unknown)}; choose from {', '.join(TRAFFIC)} or none")
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--minutes", type=float, default=60.0,
                        help="how long to drive the traffic (rounds of 5 minutes; default 60)")
    parser.add_argument("--round", type=float, default=ROUND_S,
                        help="seconds a round of traffic lasts, with a sample at its end "
                             "(default 300; the plan of a round is stretched to fit)")
    parser.add_argument("--settle", type=float, default=30.0,
                        help="seconds between the panel's load and the first sample")
    parser.add_argument("--traffic", type=traffic_kinds, default=list(TRAFFIC),
                        help="the kinds of traffic to drive, comma-separated, from "
                             f"{', '.join(TRAFFIC)} (default all; 'none' for the panel on its "
                             "own), to tell which one a growth comes with")
    parser.add_argument("--results", default=str(HERE / "results"))
    parser.add_argument("--logs", default=str(HERE / "results" / "logs" / "soak"))
    args = parser.parse_args()

    soak = Soak(args)
    status = 0
    try:
        soak.run()
    except KeyboardInterrupt:
        log("interrupted")
        status = 130
    except Exception as err:
        log(f"the soak stopped: {err}")
        status = 1
    finally:
        soak.stop()
        if soak.samples:
            soak.write()
    for goal, figures, met in soak.verdict():
        log(f"{goal}: {figures} {'met' if met else 'MISSED'}")
        if not met and status == 0:
            status = 3
    log(f"results in {Path(args.results) / 'soak.md'}")
    return status


if __name__ == "__main__":
    sys.exit(main())
