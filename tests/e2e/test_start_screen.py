"""The start screen: built in, asks for the panel URL, probes it and hands the window over."""

from harness import (ALLOWED_PORT, START_TIMEOUT, E2ECase, screenshot, wait_until,
                     window_pixels)

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
PROBE = "/runtime-config.js?ping="

# Colours of the start screen and of the demo panel.
PAGE_BACKGROUND = (0xF4, 0xF7, 0xFB)
WHITE = (0xFF, 0xFF, 0xFF)
BRAND_BLUE = (0x07, 0x6E, 0xFF)


def looks_like_start_screen(pixels):
    # A light page background around one white card carrying the brand-blue mark and ring.
    return (pixels.share(PAGE_BACKGROUND) > 0.5 and 0.02 < pixels.share(WHITE) < 0.4
            and pixels.share(BRAND_BLUE, tolerance=20) > 0.0002)


def looks_like_demo_panel(pixels):
    # White cards on the light background, with brand-blue buttons.
    return (pixels.share(WHITE) > 0.2 and pixels.share(PAGE_BACKGROUND) > 0.1
            and pixels.share(BRAND_BLUE, tolerance=20) > 0.003)


class StartScreenTest(E2ECase):

    def probes(self, panel):
        return [r for r in panel.requests() if r["path"].startswith(PROBE)]

    def test_start_screen_hands_over_to_the_panel(self):
        panel = self.start_panel(ALLOWED_PORT)
        # Hold the start screen's probe, so that its loading card stays up to be seen.
        panel.control(panel="stall")
        program = self.start_program(panel_url=PANEL)

        probe = panel.wait_request(lambda r: r["path"].startswith(PROBE), START_TIMEOUT,
                                   "the start screen's probe of the panel")
        # The start screen came from the shell itself: the probe is the first the panel sees.
        self.assertEqual(probe["seq"], 0, panel.requests())
        self.assertEqual(probe["method"], "GET")

        wid = self.wait_viewable(program)
        wait_until(lambda: looks_like_start_screen(window_pixels(wid)), 6,
                   "the loading card of the start screen in the window")
        screenshot(self.shot("start-screen"))

        panel.control(panel="up")
        load = self.wait_panel_load(panel)
        self.assertEqual(load["href"], PANEL + "/")
        # location.replace: the start screen's history entry is gone.
        self.assertEqual(load["historyLength"], 1)
        self.assertEqual(load["appConfig"], {"VITE_API_BASE_URL": PANEL + "/api/v1"})

        wait_until(lambda: looks_like_demo_panel(window_pixels(wid)), 20,
                   "the demo panel drawn in the window")
        screenshot(self.shot("panel"))

    def test_going_back_does_not_return_to_the_start_screen(self):
        panel = self.start_panel(ALLOWED_PORT, back=True)
        self.start_program(panel_url=PANEL)
        load = self.wait_panel_load(panel)
        self.assertEqual(load["historyLength"], 1)
        # The page calls history.back() and reports 1.5 s later if it is still there.
        panel.wait_kind("back-stayed", page=load["page"])
        loads = [r["page"] for r in panel.of_kind("load")]
        self.assertEqual(loads, [load["page"]], "the panel was loaded again after going back")

    def test_start_screen_waits_for_an_unreachable_panel(self):
        panel = self.start_panel(ALLOWED_PORT)
        panel.control(panel="down")
        program = self.start_program(panel_url=PANEL)

        # Each probe is answered by a closed connection; the start screen tries again.
        wait_until(lambda: len(self.probes(panel)) >= 2, START_TIMEOUT,
                   "a second probe of the unreachable panel")
        self.assertEqual([r["path"].split("?")[0] for r in panel.requests()],
                         ["/runtime-config.js"] * len(panel.requests()),
                         "the start screen asked the panel for more than its probe")
        self.wait_viewable(program)
        screenshot(self.shot("start-screen-unreachable"))

        panel.control(panel="up")
        load = self.wait_panel_load(panel, timeout=30)
        self.assertEqual(load["href"], PANEL + "/")
        self.assertEqual(load["historyLength"], 1)


class StartScreenStrictTest(StartScreenTest):
    """The same hand-over to the strict demo panel."""
    strict_panel = True
