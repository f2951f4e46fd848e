"""The refresh-all and connection-watch scripts: in every main-frame page, never in frames."""

from harness import ALLOWED_PORT, E2ECase

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"


class InjectedScriptsTest(E2ECase):

    def assertInjected(self, load):
        self.assertEqual((load["refresh"], load["offlineWatch"]), ("function", True), load)

    def assertNotInjected(self, load):
        self.assertEqual((load["refresh"], load["offlineWatch"]), ("undefined", "undefined"),
                         load)

    def test_main_frame_gets_both_scripts_on_every_load(self):
        other = self.start_panel(name="frame-origin")
        panel = self.start_panel(ALLOWED_PORT, frames=["/frame.html", other.origin + "/frame.html"])
        self.start_program(panel_url=PANEL)

        # (how the page came to be, what the panel page does next)
        steps = [
            ("first load", None),
            ("reload", {"op": "reload"}),
            ("navigation", {"op": "navigate", "url": PANEL + "/index.html?again"}),
        ]
        previous = None
        for name, action in steps:
            with self.subTest(name):
                start, other_start = len(panel.reports()), len(other.reports())
                if action:
                    panel.command(**action)
                load = self.wait_panel_load(panel, start=start)
                self.assertNotEqual(load["page"], previous)
                previous = load["page"]
                self.assertInjected(load)
                if name == "reload":
                    self.assertEqual(load["navigationType"], "reload")
                same = panel.wait_kind("load", role="frame", start=start)
                cross = other.wait_kind("load", role="frame", start=other_start)
                self.assertNotInjected(same)
                self.assertNotInjected(cross)

        # Every sub-frame that ever loaded, same origin or not, went without them.
        for server in (panel, other):
            for load in server.of_kind("load", role="frame"):
                self.assertNotInjected(load)
