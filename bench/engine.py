#!/usr/bin/env python3
"""The shell with each web-engine setup in turn: start-up, memory, and a video call.

Run it through `bench/run --engine`, which provides the X server, the session bus, the private
network and the call's video (bench/results/call.webm). Each setup is a value of
BRENVALE_ENGINE; the setups run in turn (A B C ... A B C ...), each start with fresh profile
folders, against the same bench page as compare.py:

- start → panel loaded, from the page's beacon;
- PSS of the whole tree, shown, some seconds after load, with the page at rest;
- a video call in the page: a 720p VP8 video of the other side and a self view drawn
  on every frame; PSS again during the call, the frame rate the page got, the spread of the
  frame intervals, frames longer than 50 ms, and the video frames decoded and dropped.

The table of medians goes to bench/results/engine.md (quick mode: engine-quick.md).
"""

import argparse
import datetime
import json
import statistics
import sys
import time
from pathlib import Path

from compare import (CALL_VIDEO, HERE, QUICK, START_TIMEOUT, WINDOW, Bench, Shell, log, machine,
                     package_version, run, startup_figures, tree_memory)

SETUPS = [
    ("shipped", ""),
    # Drawing in software whatever the display offers, as the shipped setup was before it
    # asked the display: on a machine without a GPU the two must not differ.
    ("software always", "compositing=off"),
    ("compositing on", "compositing=on"),
    ("cache: document viewer", "cache=document-viewer"),
    ("cache: document browser", "cache=document-browser"),
    ("memory limit 256 MiB", "memory-limit=256"),
]

FULL = dict(rounds=3, settle=30.0, call_seconds=30.0)
QUICK_ENGINE = dict(rounds=1, settle=5.0, call_seconds=8.0)


class Setup(Shell):
    def __init__(self, program, name, value):
        super().__init__(program)
        self.key = name
        self.label = name
        self.value = value

    def env(self, profile):
        env = super().env(profile)
        env["BRENVALE_ENGINE"] = self.value
        return env


class EngineBench(Bench):
    def call_run(self, setup):
        s = self.s
        plan = {"call": {"after": s["settle"], "seconds": s["call_seconds"], "video": "/call.webm"}}
        tag, launch, beacon = self.start(setup, "call", plan)
        sample = {"tag": tag, **startup_figures(launch, beacon)}
        try:
            wid = launch.window()
            if wid is None:
                raise RuntimeError(f"{setup.label}: no visible window found")
            run(["xdotool", "windowsize", "--sync", str(wid), str(WINDOW[0]), str(WINDOW[1])])
            loaded_at = time.monotonic()
            time.sleep(max(0.0, loaded_at + s["settle"] - 1.0 - time.monotonic()))
            rest = tree_memory(launch.pid)
            sample["pss_rest_kb"] = rest["pss_kb"]
            sample["pss_anon_rest_kb"] = rest["total"].get("Pss_Anon")
            started = self.server.state.wait(
                lambda r: r.get("kind") in ("call-started", "call"), START_TIMEOUT)
            if started is None or started.get("kind") == "call":
                raise RuntimeError(f"{setup.label}: the call did not start: {started}")
            time.sleep(s["call_seconds"] * 0.75)
            in_call = tree_memory(launch.pid)
            sample["pss_call_kb"] = in_call["pss_kb"]
            sample["pss_anon_call_kb"] = in_call["total"].get("Pss_Anon")
            result = self.server.state.wait(lambda r: r.get("kind") == "call",
                                            s["call_seconds"] + START_TIMEOUT)
            if result is None or result.get("error"):
                raise RuntimeError(f"{setup.label}: the call brought no figures: {result}")
            sample.update({k: result.get(k) for k in (
                "framesPerSecond", "frameP50", "frameP95", "frameP99", "longFrames",
                "videoFramesPerSecond", "videoFrames", "droppedVideoFrames")})
        finally:
            launch.stop()
        self.samples[setup.key].append(sample)
        log(f"{setup.label:24} load {sample['load_ms']:.0f} ms, PSS at rest "
            f"{sample['pss_rest_kb'] / 1024:.0f} MB, in the call {sample['pss_call_kb'] / 1024:.0f} "
            f"MB; {sample['framesPerSecond']:.1f} frames/s, p95 {sample['frameP95']:.1f} ms, "
            f"{sample['longFrames']} long; video {sample['videoFrames']} frames, "
            f"{sample['droppedVideoFrames']} dropped")

    def go(self):
        try:
            log("warm-up start (not counted)")
            self.attempt(self.startup_only, self.candidates[0], False)
            for r in range(self.s["rounds"]):
                log(f"round {r + 1}/{self.s['rounds']}")
                for setup in self.candidates:
                    self.attempt(self.call_run, setup)
        finally:
            self.server.stop()


def median(samples, key):
    values = [s[key] for s in samples if s.get(key) is not None]
    return statistics.median(values) if values else None


def report(bench, settings, mode, started, load_before):
    columns = [
        ("start → loaded", "load_ms", lambda v: f"{v:.0f} ms"),
        (f"PSS at rest ({settings['settle']:.0f} s)", "pss_rest_kb", lambda v: f"{v / 1024:.0f} MB"),
        ("… anonymous", "pss_anon_rest_kb", lambda v: f"{v / 1024:.0f} MB"),
        ("PSS in the call", "pss_call_kb", lambda v: f"{v / 1024:.0f} MB"),
        ("… anonymous", "pss_anon_call_kb", lambda v: f"{v / 1024:.0f} MB"),
        ("frames/s", "framesPerSecond", lambda v: f"{v:.1f}"),
        ("frame p95", "frameP95", lambda v: f"{v:.1f} ms"),
        ("frame p99", "frameP99", lambda v: f"{v:.1f} ms"),
        ("frames > 50 ms", "longFrames", lambda v: f"{v:g}"),
        ("video frames", "videoFrames", lambda v: f"{v:g}"),
        ("dropped", "droppedVideoFrames", lambda v: f"{v:g}"),
    ]
    lines = ["| Setup (`BRENVALE_ENGINE`) | " + " | ".join(c[0] for c in columns) + " |",
             "|---|" + "---|" * len(columns)]
    med = {}
    for setup in bench.candidates:
        ss = bench.samples[setup.key]
        med[setup.key] = {key: median(ss, key) for _, key, _ in columns}
        cells = [fmt(med[setup.key][key]) if med[setup.key][key] is not None else "—"
                 for _, key, fmt in columns]
        name = f"{setup.label} (`{setup.value}`)" if setup.value else f"{setup.label} (unset)"
        lines.append(f"| {name} | " + " | ".join(cells) + " |")
    out = [f"## The engine's settings" + (" (quick mode)" if mode == "quick" else ""), "",
           f"Taken {started:%Y-%m-%d %H:%M} UTC on {machine()}; WebKitGTK "
           f"{package_version('libwebkit2gtk-4.1-0')}. Load average when the run began: "
           f"{load_before}.", ""]
    out += lines
    out += ["", f"Medians over {settings['rounds']} run(s) of each setup, in turn. The call: "
            f"a 1280 × 720 VP8 video at 30 frames/s shown at 640 × 360 and a self view "
            f"drawn on every frame, for {settings['call_seconds']:.0f} s from "
            f"{settings['settle']:.0f} s after load."]
    if bench.notes:
        out.append("")
        out.append(f"Failed runs ({len(bench.notes)}): " + "; ".join(bench.notes) + ".")
    return "\n".join(out) + "\n", med


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True, type=Path)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--rounds", type=int)
    parser.add_argument("--results", type=Path, default=HERE / "results")
    args = parser.parse_args()
    if not CALL_VIDEO.exists():
        sys.exit(f"engine: {CALL_VIDEO} is missing (bench/run --engine makes it)")

    settings = dict(QUICK)
    settings.update(QUICK_ENGINE if args.quick else FULL)
    if args.rounds is not None:
        settings["rounds"] = args.rounds
    args.perf = False
    mode = "quick" if args.quick else "full"
    setups = [Setup(args.program.resolve(), name, value) for name, value in SETUPS]

    log_dir = args.results / "logs"
    log_dir.mkdir(parents=True, exist_ok=True)
    started = datetime.datetime.now(datetime.timezone.utc)
    load_before = " ".join(Path("/proc/loadavg").read_text().split()[:3])
    log(f"{mode} run of the engine setups; load average {load_before}; settings {settings}")
    bench = EngineBench(args, settings, setups, log_dir)
    bench.go()
    text, med = report(bench, settings, mode, started, load_before)
    name = "engine-quick" if args.quick else "engine"
    (args.results / f"{name}.md").write_text(text)
    (args.results / f"{name}.json").write_text(json.dumps(
        {"mode": mode, "settings": settings, "started": started.isoformat(), "medians": med,
         "samples": bench.samples}, indent=1))
    print()
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
