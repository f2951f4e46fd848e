"""Pages keep their timers at full rate while the window is hidden."""

import subprocess

from harness import ALLOWED_PORT, E2ECase, WaitTimeout

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"

# A hidden page that the engine throttles drops to one tick in two seconds about five
# seconds after it is hidden; give it that long, then count over ten seconds.
SETTLE_MS = 8000
SPAN_MS = 10000
MIN_TICKS = 8


def close_by_user(test, program):
    """The user closes the window through the window manager (openbox's Alt+F4)."""
    wid = test.wait_viewable(program)
    subprocess.run(["xdotool", "windowactivate", "--sync", str(wid), "key", "alt+F4"],
                   capture_output=True, timeout=15)


# (how the window came to be hidden, program arguments, what hides it after the panel loads)
HIDDEN_WINDOWS = [
    ("started minimized", ["--minimized"], None),
    ("closed by the user", [], close_by_user),
]


class HiddenTimersTest(E2ECase):

    def test_interval_keeps_firing_in_a_hidden_window(self):
        panel = self.start_panel(ALLOWED_PORT)
        for i, (name, args, hide) in enumerate(HIDDEN_WINDOWS):
            with self.subTest(name):
                start = len(panel.reports())
                program = self.start_program(*args,
                                             env=self.env(PANEL, self.make_dirs(f"user{i}")))
                load = self.wait_panel_load(panel, start=start)
                page = load["page"]
                if hide:
                    hide(self, program)
                    try:
                        hidden = panel.wait_kind("visibility", start=start, page=page,
                                                 visibility="hidden")
                    except WaitTimeout:
                        if not program.running():
                            self.fail(f"{name}: the program ended "
                                      f"(status {program.proc.returncode})")
                        raise
                    since = hidden["now"]
                else:
                    self.assertEqual(load["visibility"], "hidden")
                    since = load["now"]

                first = panel.wait_report(
                    lambda r: (r.get("kind") == "tick" and r.get("page") == page
                               and r["now"] >= since + SETTLE_MS),
                    SETTLE_MS / 1000 + 15, "a tick well after hiding", start)
                last = panel.wait_report(
                    lambda r: (r.get("kind") == "tick" and r.get("page") == page
                               and r["now"] >= first["now"] + SPAN_MS),
                    SPAN_MS / 1000 + 15, "ten more seconds of ticks", start)
                ticks = [r for r in panel.of_kind("tick")
                         if r["page"] == page and first["n"] <= r["n"] <= last["n"]]
                self.assertTrue(all(r["visibility"] == "hidden" for r in ticks),
                                "the window was not hidden all along")
                per_span = (last["n"] - first["n"]) * SPAN_MS / (last["now"] - first["now"])
                self.assertGreaterEqual(per_span, MIN_TICKS,
                                        f"{per_span:.1f} ticks in 10 s of a hidden window")
                program.stop()
