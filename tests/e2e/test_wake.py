"""Waking up: once the machine wakes from sleep (logind's PrepareForSleep(false), from a login
manager of the test's own on the bus the program takes for its system bus) or the network
comes back, the connection watch probes the panel's API at once rather than at its next beat."""

import time

from harness import ALLOWED_PORT, STEP_TIMEOUT, E2ECase, wait_until
from test_offline import in_private_network, set_default_route

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
HEARTBEAT_S = 15
# A heartbeat never comes sooner than this after the last one (timers do not fire early; the
# second is the clocks' margin): a probe before it was not the heartbeat's.
NOT_A_BEAT_S = HEARTBEAT_S - 1


class WakeTest(E2ECase):

    def start_hidden(self):
        panel = self.start_panel(ALLOWED_PORT)
        program = self.start_program("--minimized",
                                     env=self.env(PANEL, G_MESSAGES_DEBUG="brenvale"))
        self.wait_panel_load(panel)
        return panel, program

    def beat(self, panel):
        """The next heartbeat probe, as the panel's server saw it; its index in the requests."""
        start = len(panel.requests())
        probe = panel.wait_request(
            lambda r: r["path"].startswith("/api/v1/health?ping="), HEARTBEAT_S + STEP_TIMEOUT,
            "the connection watch's heartbeat probe", start)
        return probe

    def probe_after(self, panel, beat, woken_at, what):
        """The first probe after the heartbeat `beat`: it must come before the next beat could,
        and not before the wake-up."""
        probe = panel.wait_request(
            lambda r: r["path"].startswith("/api/v1/health?ping=") and r["seq"] > beat["seq"],
            NOT_A_BEAT_S, f"a probe after {what}", beat["seq"] + 1)
        self.assertGreaterEqual(probe["t"], woken_at)
        self.assertLess(probe["t"] - beat["t"], NOT_A_BEAT_S)
        with open(self.log_dir / "wake-timing.txt", "a") as out:
            out.write(f"{what}: probe {probe['t'] - woken_at:.3f} s after it\n")
        return probe

    def debug_log(self, program):
        """The program's debug messages (GLib writes them to standard output)."""
        return program.stdout_path.read_text(errors="replace")

    def logged(self, program, text):
        return wait_until(lambda: text in self.debug_log(program), STEP_TIMEOUT,
                          f"the program's log line {text!r}")

    def test_woken_from_sleep_the_watch_probes_at_once(self):
        login = self.start_login_manager()
        panel, program = self.start_hidden()
        for n in (1, 2):
            with self.subTest(wake=n):
                beat = self.beat(panel)
                login.prepare_for_sleep(True)
                woken_at = time.time()
                login.prepare_for_sleep(False)
                self.probe_after(panel, beat, woken_at, f"wake-up {n}")
        self.assertEqual(self.debug_log(program).count("checked at once: the machine woke from sleep"),
                         2)

    def test_network_back_the_watch_probes_at_once(self):
        if not in_private_network():
            self.skipTest("needs the network namespace of tests/e2e/run to take the route away")
        panel, program = self.start_hidden()
        self.addCleanup(set_default_route, True)
        beat = self.beat(panel)
        set_default_route(False)
        self.logged(program, "wake-ups: the network is gone")
        back_at = time.time()
        set_default_route(True)
        self.probe_after(panel, beat, back_at, "the network's return")
        self.logged(program, "checked at once: the network is back")
