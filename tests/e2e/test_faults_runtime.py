"""Faults while the shell runs: the notification server missing or going away, the web
process killed, oversized and malformed bridge bodies, and bursts of calls. After each the
shell is still running, answers the panel's next bridge call, and has lost nothing: every
call got its own answer, every notification reached the server once, and the shell's own
memory and threads are back near where they were.

The tray host restarting is in test_tray.py; one notification without a server in
test_notifications.py."""

import contextlib
import json
import os
import re
import signal
import threading
import time
from pathlib import Path

from desktop_peers import NotificationPeer, notify_threads
from harness import (ALLOWED_PORT, START_TIMEOUT, STEP_TIMEOUT, E2ECase, WaitTimeout,
                     viewable_windows, wait_until)

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
MIB = 1024 * 1024
LIMIT = 16 * MIB                # the largest body the bridge takes

# Bursts run far longer than one call: the page waits this long for each of their calls,
# the test for the whole burst's report.
BURST_CALL_TIMEOUT_MS = 150000
BURST_TIMEOUT = 180.0
# The engine's and GLib's own pools of helper threads, see wait_threads_back.
THREAD_SLACK = 4
# How many notifications wait for the user's answer at once at most; beyond that the shell
# closes the oldest through the server.
MAX_WAITING_NOTIFICATIONS = 64
# A build with AddressSanitizer keeps freed memory in quarantine by design: the memory
# figures are only checked on a plain build (tests/sanitize/run sets ASAN_OPTIONS).
SANITIZED = "ASAN_OPTIONS" in os.environ


def status_kib(pid, field):
    """A size from /proc/PID/status (VmRSS, VmHWM), in KiB."""
    text = Path(f"/proc/{pid}/status").read_text()
    return int(re.search(rf"^{field}:\s+(\d+) kB", text, re.M).group(1))


def rss_kib(pid):
    """The resident memory of the process itself (not its web processes), in KiB, counted
    page by page (smaps_rollup)."""
    text = Path(f"/proc/{pid}/smaps_rollup").read_text()
    return int(re.search(r"^Rss:\s+(\d+) kB", text, re.M).group(1))


def thread_count(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


def web_processes(session):
    """The engine's web content processes started by the program: its session holds them
    (it runs in a session of its own), whatever process starts them in between."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            comm = (entry / "comm").read_text().strip()
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # After the command name: state, ppid, pgrp, session.
        if comm.startswith("WebKitWebProces") and int(fields[3]) == session and fields[0] != "Z":
            found.append(int(entry.name))
    return found


class RuntimeFaultTest(E2ECase):

    def start_shell(self, *args):
        panel = self.start_panel(ALLOWED_PORT)
        program = self.start_program(*args, panel_url=PANEL)
        load = self.wait_panel_load(panel)
        listen = panel.wait_kind("listen", page=load["page"], timeout=START_TIMEOUT)
        self.assertEqual(listen["outcome"], "resolved", listen)
        return panel, program, load

    def start_server(self, name="notification-server"):
        server = NotificationPeer(self.bus, self.log_dir, name=name)
        self.addCleanup(server.stop)
        return server

    def assertAnswers(self, panel, program):
        """The shell runs and answers the panel's next bridge call."""
        self.assertTrue(program.running(), program.stderr()[-2000:])
        result = panel.invoke("desktop_target")
        self.assertEqual((result["outcome"], result.get("value")), ("resolved", PANEL), result)

    def notify(self, panel, **payload):
        result = panel.invoke("desktop_notify", {"payload": payload})
        self.assertEqual((result["outcome"], result.get("value")), ("resolved", None), result)

    def burst(self, panel, command, count, args=None, **shape):
        """`count` calls of one command from the page at once; returns the page's tally."""
        result = panel.command("burst", command=command, count=count,
                               args={} if args is None else args,
                               timeoutMs=BURST_CALL_TIMEOUT_MS, timeout=BURST_TIMEOUT, **shape)
        self.assertEqual(result["outcome"], "resolved", result)
        summary = result["value"]
        # Each call settled once, with its own index: none lost, none answered twice.
        self.assertEqual((summary["settled"], summary["distinct"]), (count, count), summary)
        return summary

    def wait_for(self, probe, want, timeout, what):
        """Waits until want(probe()) holds; a timeout names the last value seen."""
        seen = []

        def check():
            seen.append(probe())
            return want(seen[-1])
        try:
            wait_until(check, timeout, what, interval=0.5)
        except WaitTimeout as timeout_error:
            raise WaitTimeout(f"{timeout_error} (last seen: {seen[-1]})") from None
        return seen[-1]

    @contextlib.contextmanager
    def peaks(self, **probes):
        """The highest value of each probe, sampled every 20 ms while the block runs."""
        peaks = dict.fromkeys(probes, 0)
        done = threading.Event()

        def sample():
            while not done.is_set():
                for name, probe in probes.items():
                    try:
                        peaks[name] = max(peaks[name], probe())
                    except (OSError, AttributeError):
                        pass
                time.sleep(0.02)
        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        try:
            yield peaks
        finally:
            done.set()
            sampler.join()

    def wait_workers(self, program, count, timeout=STEP_TIMEOUT):
        self.wait_for(lambda: notify_threads(program.pid), lambda n: n == count, timeout,
                      f"{count} notification worker(s) named brenvale-notify")

    def wait_threads_back(self, program, baseline, timeout=60):
        # The engine and GLib keep pools of helper threads that come and go by themselves;
        # they may have a few more by then. What must not stay is one thread per call, so
        # "back" means within a few of the count before.
        return self.wait_for(lambda: thread_count(program.pid),
                             lambda n: n <= baseline + THREAD_SLACK, timeout,
                             f"the program's threads to return to about {baseline}")

    def wait_memory_back(self, program, before, margin_kib, what, timeout=30):
        if SANITIZED:
            return rss_kib(program.pid)
        return self.wait_for(lambda: rss_kib(program.pid),
                             lambda kib: kib <= before + margin_kib, timeout,
                             f"the program's resident memory (KiB) after {what} to come back "
                             f"within {margin_kib} KiB of {before} KiB")

    # ---- notifications ----------------------------------------------------------------------

    def test_notifications_without_a_server_in_a_burst_leave_no_worker(self):
        # test_notifications.py has single calls without a server; here many at once.
        panel, program, _ = self.start_shell("--minimized")
        baseline = thread_count(program.pid)
        summary = self.burst(panel, "desktop_notify", 200, {"payload": {"title": "Nobody"}},
                             numbered="payload.title")
        self.assertEqual(summary["outcomes"], {"resolved": 200}, summary)
        self.wait_workers(program, 0, timeout=60)
        after = self.wait_threads_back(program, baseline)
        self.note(f"200 notifications without a server: threads {baseline} -> {after}, "
                  f"burst {summary['ms']} ms")
        self.assertAnswers(panel, program)
        self.assertEqual(viewable_windows(program.pid), [])

    # (case, what the server is doing when it goes away)
    VANISHING = [
        ("waiting for the user's answer", "shown"),
        ("waiting for the server's reply", "stopped"),
    ]

    def test_notification_server_vanishing_while_a_worker_waits(self):
        panel, program, _ = self.start_shell("--minimized")
        for number, (case, state) in enumerate(self.VANISHING):
            with self.subTest(case):
                server = self.start_server(name=f"vanishing-server{number}")
                if state == "stopped":
                    # A server that takes the call and never answers it.
                    server.proc.send_signal(signal.SIGSTOP)
                self.notify(panel, title=f"Vanishing {number}", route="/x")
                if state == "shown":
                    server.wait_calls(1)
                self.wait_workers(program, 1)
                server.proc.kill()
                server.proc.wait(10)
                # The worker sees the server go and ends; the shell is untouched.
                self.wait_workers(program, 0)
                self.assertAnswers(panel, program)
                server.stop()

        # A new server gets the next notification, and its worker waits for the answer again.
        server = self.start_server(name="new-server")
        self.notify(panel, title="After", route="/after")
        self.assertEqual([c["summary"] for c in server.wait_calls(1)], ["After"])
        self.wait_workers(program, 1)
        server.close(1)
        self.wait_workers(program, 0)
        self.assertAnswers(panel, program)

    def start_warm_shell(self, server):
        """The shell, hidden, after one notification shown and closed, so that what the first
        one sets up once (the bus connection of the workers, the engine's request path) is in
        the baseline of a burst. The icon is installed: each notification names it rather than
        carrying its 4 KiB picture, which would only slow down the test server's record."""
        self.install_icon()
        panel, program, _ = self.start_shell("--minimized")
        self.notify(panel, title="Warm-up")
        server.wait_calls(1)
        server.close(1)
        self.wait_workers(program, 0)
        return panel, program

    def test_thousand_notifications_end_when_closed(self):
        count = 1000
        server = self.start_server()
        panel, program = self.start_warm_shell(server)
        threads_before = thread_count(program.pid)
        rss = [rss_kib(program.pid)]
        first_id = 2
        for round_ in (1, 2):
            with self.subTest(round=round_):
                summary = self.burst(panel, "desktop_notify", count,
                                     {"payload": {"title": f"Burst {round_}"}},
                                     numbered="payload.title")
                self.assertEqual(summary["outcomes"], {"resolved": count}, summary)
                # Each reached the server once, with its own title.
                calls = server.wait_calls(first_id + count - 1, timeout=120)[first_id - 1:]
                self.assertEqual(sorted(c["summary"] for c in calls),
                                 sorted(f"Burst {round_} #{i}" for i in range(count)))
                # The newest wait for their answer, as many as the bound lets wait; the shell
                # closed the older ones itself...
                self.wait_workers(program, MAX_WAITING_NOTIFICATIONS, timeout=120)
                threads_peak = thread_count(program.pid)
                rss_peak = rss_kib(program.pid)
                self.assertAnswers(panel, program)
                # ...and the rest end when the server closes their notifications.
                server.close_range(first_id, first_id + count - 1)
                first_id += count
                self.wait_workers(program, 0, timeout=120)
                threads_after = self.wait_threads_back(program, threads_before)
                # Margin: the shell hands the heap's free memory back once the last worker has
                # ended, but GLib's slice allocator keeps the freed blocks of ended threads and
                # glibc a cache of their stacks, both for reuse: 55 to 90 MiB here (110 to 160
                # MiB without the trim); the next burst adds little.
                rss.append(self.wait_memory_back(program, rss[0], 128 * 1024,
                                                 f"{count} notifications"))
                self.note(f"{count} notifications, round {round_}: threads {threads_before} / "
                          f"peak {threads_peak} / after {threads_after}; RSS {rss[0]} / peak "
                          f"{rss_peak} / after {rss[-1]} KiB; burst {summary['ms']} ms")
                self.assertAnswers(panel, program)
        # What the allocators keep is reused by the next burst; a worker that kept anything of
        # its own (its job, context, subscriptions or stack) would add to it with each burst.
        if not SANITIZED:
            self.assertLess(rss[2], rss[1] + 64 * 1024,
                            f"resident KiB before and after each burst: {rss}")

    def test_ten_thousand_notifications_at_a_server_that_never_closes_them(self):
        count = 10000
        server = self.start_server()
        panel, program = self.start_warm_shell(server)
        threads_before = thread_count(program.pid)
        rss_before = rss_kib(program.pid)

        # Sampled all along the flood: the workers never outgrow the bound.
        with self.peaks(notify=lambda: notify_threads(program.pid),
                        threads=lambda: thread_count(program.pid),
                        rss=lambda: rss_kib(program.pid)) as peaks:
            summary = self.burst(panel, "desktop_notify", count, {"payload": {"title": "Flood"}},
                                 numbered="payload.title")
            self.assertEqual(summary["outcomes"], {"resolved": count}, summary)
            # Every notification reached the server once, the newest last among them...
            calls = server.wait_calls(count + 1, timeout=600)[1:]
            self.assertEqual(sorted(c["summary"] for c in calls),
                             sorted(f"Flood #{i}" for i in range(count)))
            # ...and all but the bound's worth were closed by the shell, their workers ended.
            self.wait_workers(program, MAX_WAITING_NOTIFICATIONS, timeout=120)
        closes = sum(1 for line in server.log.read_text().splitlines()
                     if " CloseNotification " in line)
        self.assertEqual(closes, count - MAX_WAITING_NOTIFICATIONS)
        self.assertLessEqual(peaks["notify"], MAX_WAITING_NOTIFICATIONS, peaks)
        self.assertAnswers(panel, program)
        rss_waiting = rss_kib(program.pid)

        # The user (or the server) closes the rest: no worker stays, threads and memory return.
        server.close_range(2, count + 1)
        self.wait_workers(program, 0, timeout=120)
        threads_after = self.wait_threads_back(program, threads_before)
        rss_after = self.wait_memory_back(program, rss_before, 64 * 1024,
                                          f"{count} notifications")
        self.note(f"{count} notifications at a server that never closes them: notification "
                  f"workers at most {peaks['notify']}; threads {threads_before} / peak "
                  f"{peaks['threads']} / after {threads_after}; RSS {rss_before} / peak "
                  f"{peaks['rss']} / {rss_waiting} with {MAX_WAITING_NOTIFICATIONS} waiting / "
                  f"after {rss_after} KiB; closed by the shell {closes}; burst "
                  f"{summary['ms']} ms")
        self.assertAnswers(panel, program)

    # A service worker's flood goes out in waves, each all at once: the engine gives the
    # server 25 s to answer each of its calls and complains (a GLib critical) of every one
    # that took longer; the test's server answers about a hundred a second.
    SW_FLOOD = 10000
    SW_WAVE = 250

    def test_ten_thousand_service_worker_notifications_are_bounded_like_the_shells_own(self):
        # The engine sends a service worker's notifications to the server itself; the shell
        # holds them to the same bound as its own, closing the oldest through the server.
        count = self.SW_FLOOD
        server = self.start_server()
        panel, program = self.start_warm_shell(server)
        page = panel.wait_kind("load")["page"]
        registered = panel.command("sw-register", page=page)
        self.assertEqual(registered["outcome"], "resolved", registered)
        session = os.getsid(program.pid)
        threads_before = thread_count(program.pid)
        rss_before = rss_kib(program.pid)
        web_before = sum(rss_kib(pid) for pid in web_processes(session))

        def logged(method):
            """The arguments of each call of `method` the server logged, in order."""
            return [line.split(f" {method} ", 1)[1] for line in server.log.read_text().splitlines()
                    if f" {method} " in line]

        def flood_titles():
            return [re.match(r'"[^"]*" \d+ "[^"]*" "([^"]*)"', args).group(1)
                    for args in logged("Notify") if "Flood" in args]

        started = time.monotonic()
        with self.peaks(threads=lambda: thread_count(program.pid),
                        rss=lambda: rss_kib(program.pid)) as peaks:
            for wave in range(count // self.SW_WAVE):
                result = panel.command("sw-flood", page=page, title=f"Flood {wave}",
                                       count=self.SW_WAVE, timeout=BURST_TIMEOUT)
                self.assertEqual(result["outcome"], "resolved", result)
                self.assertEqual(result["value"]["outcomes"], {"shown": self.SW_WAVE}, result)
                sent = (wave + 1) * self.SW_WAVE
                self.wait_for(lambda: len(flood_titles()), lambda n: n >= sent, 120,
                              f"{sent} of the flood's Notify calls at the server")
            # Every one reached the server once...
            self.assertEqual(sorted(flood_titles()),
                             sorted(f"Flood {wave} #{i}" for wave in range(count // self.SW_WAVE)
                                    for i in range(self.SW_WAVE)))
            # ...and the shell closed all but the bound's worth, the oldest first.
            closed = self.wait_for(lambda: [int(args) for args in logged("CloseNotification")],
                                   lambda ids: len(ids) >= count - MAX_WAITING_NOTIFICATIONS,
                                   120, "the shell's CloseNotification calls")
        flood_s = time.monotonic() - started
        self.assertEqual(sorted(closed), list(range(2, count + 2 - MAX_WAITING_NOTIFICATIONS)))
        self.assertAnswers(panel, program)
        rss_waiting = rss_kib(program.pid)
        web_waiting = sum(rss_kib(pid) for pid in web_processes(session))

        # The server closes the rest: threads and memory come back, the program's and the
        # web process's.
        server.close_range(2, count + 1)
        threads_after = self.wait_threads_back(program, threads_before)
        rss_after = self.wait_memory_back(program, rss_before, 16 * 1024,
                                          f"{count} service-worker notifications", timeout=60)
        web_after = sum(rss_kib(pid) for pid in web_processes(session))
        self.note(f"{count} service-worker notifications in waves of {self.SW_WAVE}: threads "
                  f"{threads_before} / peak {peaks['threads']} / after {threads_after}; RSS "
                  f"{rss_before} / peak {peaks['rss']} / {rss_waiting} with "
                  f"{MAX_WAITING_NOTIFICATIONS} waiting / after {rss_after} KiB; web process RSS "
                  f"{web_before} / {web_waiting} / {web_after} KiB; closed by the shell "
                  f"{len(closed)}; {flood_s:.0f} s")
        if not SANITIZED:
            self.assertLess(web_after, web_before + 32 * 1024,
                            f"the web process's resident KiB before, while 64 waited, after: "
                            f"{web_before}, {web_waiting}, {web_after}")
        self.assertAnswers(panel, program)

    # ---- the web process ----------------------------------------------------------------------

    # (case, the page's bridge calls in flight when its web process is killed)
    KILLS = [
        ("idle page", 0),
        ("10,000 calls in flight", 10000),
    ]

    def test_killed_web_process_brings_the_panel_back(self):
        panel, program, first = self.start_shell()
        wid = self.wait_viewable(program)
        self.assertAnswers(panel, program)
        pages = [first["page"]]
        for case, in_flight in self.KILLS:
            with self.subTest(case):
                victims = wait_until(lambda: web_processes(program.pid), STEP_TIMEOUT,
                                     "the program's web process")
                start = len(panel.reports())
                burst = None
                if in_flight:
                    burst = panel.queue("burst", page=pages[-1], command="desktop_target",
                                        count=in_flight, args={},
                                        timeoutMs=BURST_CALL_TIMEOUT_MS)
                    panel.wait_kind("burst-started", start=start, page=pages[-1])
                for pid in victims:
                    os.kill(pid, signal.SIGKILL)
                # The window starts over: the start screen, then the panel, with the bridge.
                load = self.wait_panel_load(panel, START_TIMEOUT, start=start)
                self.assertNotIn(load["page"], pages)
                pages.append(load["page"])
                self.assertEqual(load["ipcInvoke"], "function", load)
                listen = panel.wait_kind("listen", page=load["page"], timeout=START_TIMEOUT)
                self.assertEqual(listen["outcome"], "resolved", listen)
                self.assertAnswers(panel, program)
                # Still the one window, shown.
                self.assertEqual(viewable_windows(program.pid), [wid])
                if burst is not None:
                    finished = any(r.get("kind") == "result" and r.get("id") == burst
                                   for r in panel.reports())
                    self.note(f"web process killed {'after' if finished else 'during'} a "
                              f"burst of {in_flight} calls")

    # ---- bridge bodies ------------------------------------------------------------------------

    # (case, how, command, args, (member to pad, size of the whole body), expected outcome);
    # commands ignore members they do not know, such as "pad".
    BODIES = [
        ("exactly 16 MiB: answered", "invoke", "desktop_target", {}, ("pad", LIMIT), "ok"),
        ("one byte over 16 MiB: refused", "invoke", "desktop_target", {},
         ("pad", LIMIT + 1), "too large"),
        ("64 MiB to desktop_target: refused", "invoke", "desktop_target", {},
         ("pad", 64 * MIB), "too large"),
        ("64 MiB notification title: refused", "invoke", "desktop_notify",
         {"payload": {"title": ""}}, ("payload.title", 64 * MIB), "too large"),
        ("64 MiB handed straight to the relay: refused", "raw", "desktop_target", {},
         ("pad", 64 * MIB), "refused raw"),
    ]

    def test_oversized_bodies_are_refused_and_memory_comes_back(self):
        panel, program, _ = self.start_shell("--minimized")
        rss = [rss_kib(program.pid)]
        peak_before = status_kib(program.pid, "VmHWM")
        for round_ in (1, 2, 3):
            for case, how, command, args, (at, size), expected in self.BODIES:
                with self.subTest(case, round=round_):
                    self.send_sized(panel, program, how, command, args, at, size, expected)
            # Nothing of the refused notification was started.
            self.assertEqual(notify_threads(program.pid), 0)
            # The engine hands each body over in memory (a 64 MiB one takes a 128 MiB block for
            # a moment) and the shell collects up to 16 MiB of it; the shell then hands the
            # heap's free memory back (without that, about 31 MiB stayed).
            rss.append(self.wait_memory_back(program, rss[0], 16 * 1024,
                                             f"round {round_} of large bodies"))
        # Kept for reuse, not kept per call: once the allocator has settled (after the first
        # rounds) another round adds nothing like a body; a leak would add 16 MiB or more for
        # each of its five calls.
        if not SANITIZED:
            self.assertLess(rss[3], rss[2] + 8 * 1024,
                            f"resident KiB before and after each round: {rss}")
        peak = status_kib(program.pid, "VmHWM")
        self.note(f"large bodies: RSS before and after each round {rss} KiB; peak (VmHWM) "
                  f"{peak} KiB, {peak_before} KiB before")

    def send_sized(self, panel, program, how, command, args, at, size, expected):
        """One call whose whole body is `size` bytes, the padding at member `at`."""
        shape = dict(args, pad="") if at == "pad" else args
        overhead = len(json.dumps(shape, separators=(",", ":")))
        result = panel.command(how, command=command, args=args,
                               pad={"at": at, "bytes": size - overhead},
                               timeoutMs=60000, timeout=90)
        refusal = f"the arguments of {command} exceed 16 MiB"
        if expected == "ok":
            self.assertEqual((result["outcome"], result.get("value")), ("resolved", PANEL),
                             result)
        elif expected == "too large":
            self.assertEqual((result["outcome"], result.get("errorType"), result.get("error")),
                             ("rejected", "string", refusal), result)
        else:
            self.assertEqual((result["outcome"], result["resolved"]), ("reply", False), result)
            self.assertEqual(json.loads(result["text"]), refusal)
        self.assertAnswers(panel, program)

    # (case, command, the body as posted, expected: None for the target, else the
    # rejection's text as a pattern)
    MALFORMED = [
        ("cut short", "desktop_target", '{"a": ',
         r"invalid args for command `desktop_target`: .+"),
        ("not JSON at all", "desktop_target", "not json",
         r"invalid args for command `desktop_target`: .+"),
        ("an array", "desktop_target", "[1, 2]",
         r"invalid args for command `desktop_target`: .+"),
        ("a string", "desktop_info", '"text"', r"invalid args for command `desktop_info`: .+"),
        ("trailing garbage", "desktop_set_unread", '{"count": 3} x',
         r"invalid args for command `desktop_set_unread`: .+"),
        ("nested a hundred thousand deep", "desktop_target", "[" * 100000,
         r"invalid args for command `desktop_target`: recursion limit exceeded.*"),
        ("unterminated string in a notification", "desktop_notify", '{"payload": {"title": "x',
         r"invalid args for command `desktop_notify`: .+"),
        ("subscription cut short", "plugin:event|listen", '{"event": ',
         r"invalid args for command `plugin:event\|listen`: parse error .+"),
        ("empty: no arguments", "desktop_target", "", None),
    ]

    def test_malformed_bodies_get_invalid_args(self):
        panel, program, _ = self.start_shell("--minimized")
        for case, command, body, expected in self.MALFORMED:
            with self.subTest(case):
                result = panel.command("raw", command=command, body=body)
                self.assertEqual(result["outcome"], "reply", result)
                if expected is None:
                    self.assertEqual((result["resolved"], json.loads(result["text"])),
                                     (True, PANEL), result)
                else:
                    self.assertFalse(result["resolved"], result)
                    self.assertRegex(json.loads(result["text"]), expected)
                self.assertAnswers(panel, program)
        self.assertEqual(notify_threads(program.pid), 0)

    def test_ten_thousand_calls_in_a_burst_are_all_answered(self):
        count = 10000
        panel, program, _ = self.start_shell("--minimized")
        threads_before = thread_count(program.pid)
        rss_before = rss_kib(program.pid)
        summary = self.burst(panel, "desktop_target", count)
        # Every call resolved, each with the right answer.
        self.assertEqual(summary["outcomes"], {"resolved": count}, summary)
        self.assertEqual(summary["values"], {json.dumps(PANEL): count}, summary)
        # The page sees the answers in the order fetch settles them, which the engine does
        # not promise to be the order of the calls; how many came out of order is noted.
        threads_after = self.wait_threads_back(program, threads_before)
        self.note(f"{count} desktop_target calls: {summary['ms']} ms, "
                  f"{summary['outOfOrder']} settled before an earlier call; threads "
                  f"{threads_before} -> {threads_after}; RSS {rss_before} -> "
                  f"{rss_kib(program.pid)} KiB")
        self.assertAnswers(panel, program)
