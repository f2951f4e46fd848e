#!/usr/bin/env python3
"""What the offline screen costs while it shows: CPU of the shell's whole process tree, with the
desktop's animations on (the animation plays) and off (GTK's gtk-enable-animations=false, which
the engine tells the page as prefers-reduced-motion: reduce; the static icon, nothing moving).

Run it through `bench/run --offline-cpu [--quick]`, which provides the X server, the session bus
and the private network. The start screen is pointed at a port where nothing listens, so it shows
the offline screen and retries every 5 s, as it does on a machine without network; the settings
run in turn (on, off, on, off, ...), each start with fresh profile folders. The table goes to
bench/results/offline-cpu.md (quick mode: offline-cpu-quick.md).
"""

import argparse
import datetime
import os
import shutil
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

from compare import HERE, cpu_ms, log, machine, package_version, tree_cpu, windows_of

NOWHERE = "http://127.0.0.1:9"   # the discard port: nothing listens there in the namespace
SETTINGS = [("animations on", True), ("animations off (reduced motion)", False)]


def one_round(program, animations, settle, window, logs):
    profile = Path(tempfile.mkdtemp(prefix="brenvale-offline-cpu-"))
    try:
        env = dict(os.environ)
        for kind in ("config", "cache", "data", "runtime", "home"):
            (profile / kind).mkdir(mode=0o700)
        env.update({"XDG_CONFIG_HOME": str(profile / "config"), "XDG_CACHE_HOME": str(profile / "cache"),
                    "XDG_DATA_HOME": str(profile / "data"), "XDG_RUNTIME_DIR": str(profile / "runtime"),
                    "HOME": str(profile / "home"), "NO_AT_BRIDGE": "1",
                    "BRENVALE_DESKTOP_URL": NOWHERE})
        (profile / "config" / "gtk-3.0").mkdir()
        (profile / "config" / "gtk-3.0" / "settings.ini").write_text(
            f"[Settings]\ngtk-enable-animations={'true' if animations else 'false'}\n")
        out = open(logs / f"offline-cpu-{'on' if animations else 'off'}.log", "a")
        proc = subprocess.Popen([str(program)], env=env, stdout=out, stderr=out,
                                start_new_session=True)
        try:
            deadline = time.monotonic() + 60
            while not windows_of([proc.pid], "^Brenvale$") and time.monotonic() < deadline:
                time.sleep(0.2)
            time.sleep(settle)           # the screen is up and its first probes are done
            before = tree_cpu(proc.pid)
            time.sleep(window)
            after = tree_cpu(proc.pid)
            return cpu_ms(before, after) / (window * 1000.0) * 100.0
        finally:
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
            try:
                os.killpg(proc.pid, 9)
            except OSError:
                pass
            out.close()
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--rounds", type=int, default=None)
    parser.add_argument("--window", type=float, default=None)
    args = parser.parse_args()
    rounds = args.rounds or (1 if args.quick else 3)
    window = args.window or (10.0 if args.quick else 60.0)
    settle = 5.0 if args.quick else 15.0
    results = HERE / "results"
    logs = results / "logs"
    logs.mkdir(parents=True, exist_ok=True)
    load_before = os.getloadavg()[0]
    samples = {label: [] for label, _ in SETTINGS}
    for r in range(rounds):
        for label, animations in SETTINGS:
            value = one_round(args.program, animations, settle, window, logs)
            samples[label].append(value)
            log(f"round {r + 1}: {label}: {value:.1f} % of a core")
    lines = [f"# The offline screen's CPU, {datetime.date.today().isoformat()}", "",
             f"{machine()}; WebKitGTK {package_version('libwebkit2gtk-4.1-0')}; load average "
             f"{load_before:.2f} at the start; {rounds} rounds of {window:.0f} s each, after "
             f"{settle:.0f} s for the screen to come up.", "",
             "| Desktop setting | CPU of the whole tree, % of one core: median | rounds |",
             "|---|---|---|"]
    for label, _ in SETTINGS:
        values = samples[label]
        lines.append(f"| {label} | {statistics.median(values):.1f} | "
                     f"{', '.join(f'{v:.1f}' for v in values)} |")
    name = "offline-cpu-quick.md" if args.quick else "offline-cpu.md"
    (results / name).write_text("\n".join(lines) + "\n")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
