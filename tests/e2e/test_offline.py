"""The offline screen, end to end: on the start screen while the panel cannot be reached, and
over the open panel when its API stops answering or the machine loses its network."""

import os
import subprocess
import time

from covers import (HALO, OFFLINE, RED, UNREACHABLE, FocusDecoy, aim_at_frame, count,
                    countdown_re, crop, dom, health_probes, refocus, slash_shot, type_into,
                    wait_dom)
from harness import (ALLOWED_PORT, START_TIMEOUT, E2ECase, WaitTimeout, screenshot,
                     time_limit, wait_until, window_info, window_pixels)

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
PROBE = "/runtime-config.js?ping="

PAGE_BACKGROUND = (0xF4, 0xF7, 0xFB)
WHITE = (0xFF, 0xFF, 0xFF)
BRAND_BLUE = (0x07, 0x6E, 0xFF)
STATUS_PILL = (0xFF, 0xF8, 0xEB)


def looks_like_loading_card(pixels):
    return (pixels.share(PAGE_BACKGROUND) > 0.5 and 0.02 < pixels.share(WHITE) < 0.4
            and pixels.share(BRAND_BLUE, tolerance=20) > 0.0002
            and pixels.share(STATUS_PILL, tolerance=2) == 0)


def looks_like_offline_screen(pixels):
    # The white card with its amber status line and the brand-blue "Try again" button, on the
    # screen's own pale gradient (not the start screen's flat background).
    return (pixels.share(STATUS_PILL, tolerance=2) > 0.0005
            and pixels.share(BRAND_BLUE, tolerance=20) > 0.002
            and pixels.share(WHITE) > 0.05 and pixels.share(PAGE_BACKGROUND, tolerance=1) < 0.5)


def in_private_network():
    """True in the network namespace that tests/e2e/run made (loopback only): there the
    default route may be taken away without touching the machine's own network."""
    out = subprocess.run(["ip", "-o", "link", "show"], capture_output=True, text=True).stdout
    links = [line.split(":")[1].strip() for line in out.splitlines() if ":" in line]
    return links == ["lo"] and os.environ.get("BRENVALE_E2E_SHARED_NET") != "1"


def set_default_route(present):
    verb = "replace" if present else "del"
    subprocess.run(["ip", "route", verb, "default", "dev", "lo"], check=True,
                   capture_output=True)


class PanelOfflineCase(E2ECase):
    """Starts the demo panel at the allowed origin and the program on it."""

    def open_panel(self, **options):
        panel = self.start_panel(ALLOWED_PORT, **options)
        program = self.start_program(panel_url=PANEL)
        load = self.wait_panel_load(panel)
        wid = self.wait_viewable(program)
        # The page is drawn and its first focus probe (if any) is done with.
        panel.wait_kind("painted", page=load["page"])
        decoy = FocusDecoy(self.log_dir)
        self.addCleanup(decoy.stop)
        return panel, program, load, wid, decoy

    def cover_with_failed_probes(self, panel, load, wid, decoy):
        """Makes the API unreachable and moves the focus away and back until the screen is up:
        each focus probes once, and one miss is not enough. Returns the page's report."""
        panel.control(health="down")
        start = len(panel.requests())

        def covered(rec):
            return (rec.get("kind") == "cover" and rec.get("id") == "bvo-root"
                    and rec.get("present") and rec.get("page") == load["page"])
        focused = 0
        deadline = time.monotonic() + 40
        while True:
            refocus(wid, decoy)
            focused += 1
            try:
                cover = panel.wait_report(covered, 3, "the offline screen over the panel",
                                          start=load["seq"])
                break
            except WaitTimeout:
                if time.monotonic() > deadline:
                    raise
        self.assertGreaterEqual(focused, 2, "the screen came up after a single failed probe")
        self.assertTrue(health_probes(panel, start))
        return cover

    def frame_reader(self, panel, page):
        def read():
            off = dom(panel, page)["offline"]
            return off["frames"][0] if off and off["frames"] else None
        return aim_at_frame(read)

    def assertCountingDown(self, panel, page, texts):
        title, status = texts
        pattern = countdown_re(status)
        seen = set()

        def counting(facts):
            off = facts["offline"]
            if off is None:
                return False
            self.assertEqual(off["title"], title)
            m = pattern.match(off["status"] or "")
            if m:
                seen.add(int(m.group(1)))
            return len(seen) >= 3
        facts = wait_dom(panel, page, counting, 15, f"a countdown in '{status}'")
        return facts, seen


class OfflineOverPanelTest(PanelOfflineCase):

    def test_failed_probes_cover_the_panel_and_the_reset_hook_lifts_it(self):
        panel, program, load, wid, decoy = self.open_panel(reset=True)
        page = load["page"]
        cover = self.cover_with_failed_probes(panel, load, wid, decoy)
        self.assertTrue(cover["online"])

        facts, seen = self.assertCountingDown(panel, page, UNREACHABLE)
        off = facts["offline"]
        self.assertTrue(off["text"].startswith("Your network is connected, but Brenvale"), off)
        self.assertFalse(off["staticIcon"], off)
        self.assertGreaterEqual(off["svgCount"], 1)

        # The player runs: its frame moves on and the animation box changes on screen.
        box = off["anim"]
        first = crop(wid, box)
        frames = [off["frames"]]
        wait_until(lambda: frames.append(dom(panel, page)["offline"]["frames"]) or
                   len(set(map(tuple, frames))) > 1, 5, "the animation's frame to move on")
        wait_until(lambda: crop(wid, box).data != first.data, 5,
                   "the animation box to change on screen")

        path, pixels, red = slash_shot(self.shot("offline-panel-unreachable"), wid, box,
                                       aim=self.frame_reader(panel, page))
        self.assertGreater(pixels.share(HALO, tolerance=3), 0.1,
                           f"no pale disc behind the symbol in {path}")

        # While the screen is up the countdown ends in new probes.
        before = len(health_probes(panel))
        wait_until(lambda: len(health_probes(panel)) > before, 15,
                   "a probe at the end of the countdown")

        # The API answers again: the screen goes, the panel's hook is called, no reload.
        panel.control(health="up")
        panel.wait_report(lambda r: (r.get("kind") == "cover" and r.get("id") == "bvo-root"
                                     and not r.get("present") and r.get("page") == page),
                          20, "the offline screen to lift")
        reset = panel.wait_kind("reset-called", page=page)
        self.assertEqual(reset["count"], 1)
        last_tick = panel.wait_kind("tick", page=page, start=reset["seq"])
        panel.wait_report(lambda r: (r.get("kind") == "tick" and r.get("page") == page
                                     and r.get("n") >= last_tick["n"] + 2),
                          10, "the same page to tick on")
        self.assertEqual([r["page"] for r in panel.of_kind("load")], [page],
                         "the panel page was reloaded")
        self.assertIsNone(dom(panel, page)["offline"])

    def test_without_the_reset_hook_the_panel_reloads(self):
        panel, program, load, wid, decoy = self.open_panel()
        self.cover_with_failed_probes(panel, load, wid, decoy)
        self.assertCountingDown(panel, load["page"], UNREACHABLE)
        start = len(panel.reports())
        panel.control(health="up")
        again = self.wait_panel_load(panel, timeout=20, start=start)
        self.assertNotEqual(again["page"], load["page"])
        self.assertEqual(again["navigationType"], "reload")
        self.assertEqual(again["href"], PANEL + "/")
        self.assertIsNone(dom(panel, again["page"])["offline"])

    def test_static_icon_when_the_page_has_another_lottie(self):
        panel, program, load, wid, decoy = self.open_panel(reset=True, foreignLottie=True)
        self.cover_with_failed_probes(panel, load, wid, decoy)
        facts, _ = self.assertCountingDown(panel, load["page"], UNREACHABLE)
        off = facts["offline"]
        self.assertTrue(off["staticIcon"], off)
        self.assertEqual(off["svgCount"], 1)
        path = screenshot(self.shot("offline-panel-static-icon"))
        pixels = crop(wid, off["anim"])
        self.assertGreater(count(pixels, RED, 30), 50, f"no red slash in {path}")
        self.assertLess(pixels.share(HALO, tolerance=3), 0.01, f"a disc behind the icon in {path}")

    def test_losing_the_network_shows_the_offline_mode(self):
        if not in_private_network():
            self.skipTest("needs the network namespace of tests/e2e/run (run as root)")
        panel, program, load, wid, decoy = self.open_panel(reset=True)
        page = load["page"]
        self.addCleanup(set_default_route, True)
        start = len(panel.requests())
        set_default_route(False)
        cover = panel.wait_report(
            lambda r: (r.get("kind") == "cover" and r.get("id") == "bvo-root"
                       and r.get("present") and r.get("page") == page),
            20, "the offline screen once the network is gone")
        self.assertFalse(cover["online"])
        facts, _ = self.assertCountingDown(panel, page, OFFLINE)
        self.assertTrue(facts["offline"]["text"].startswith(
            "Brenvale can't reach the internet right now. Check your connection \u2014 "))
        # Offline, no probe goes out.
        self.assertEqual(health_probes(panel, start), [])

        slash_shot(self.shot("offline-panel-offline"), wid, facts["offline"]["anim"],
                   aim=self.frame_reader(panel, page))

        # The network is back: at once a probe, and the screen lifts.
        set_default_route(True)
        panel.wait_report(lambda r: (r.get("kind") == "cover" and r.get("id") == "bvo-root"
                                     and not r.get("present") and r.get("page") == page),
                          20, "the offline screen to lift when the network is back")
        self.assertGreaterEqual(len(health_probes(panel, start)), 1)
        panel.wait_kind("reset-called", page=page)


class OfflineOverStrictPanelTest(OfflineOverPanelTest):
    """The same under the strict demo panel: no eval, no inline script or style."""
    strict_panel = True


class StrictPanelTest(PanelOfflineCase):
    """What the watch must never do to a panel under its own strict policy: reload it in a loop,
    lose a draft, or take its own policy's refusals for a lost connection."""

    strict_panel = True

    def type_draft(self, panel, page, wid, text):
        type_into(panel, page, wid, "n-body", text)

    @time_limit(360)
    def test_a_draft_survives_two_minutes_without_the_api(self):
        panel, program, load, wid, decoy = self.open_panel(reset=True)
        page = load["page"]
        draft = "see you at noon, Ada"
        self.type_draft(panel, page, wid, draft)

        start = len(panel.reports())
        began = time.monotonic()
        panel.control(health="down")
        # The heartbeat's two misses bring the screen up over the field, animated.
        cover = panel.wait_report(lambda r: (r.get("kind") == "cover" and r.get("id") == "bvo-root"
                                             and r.get("present")), 60,
                                  "the offline screen over the strict panel", start=start)
        self.assertEqual(cover["page"], page, "the page was reloaded before the screen came up")
        facts, _ = self.assertCountingDown(panel, page, UNREACHABLE)
        self.assertFalse(facts["offline"]["staticIcon"], facts["offline"])
        slash_shot(self.shot("offline-panel-unreachable-draft"), wid, facts["offline"]["anim"],
                   aim=self.frame_reader(panel, page))

        time.sleep(max(0.0, 120 - (time.monotonic() - began)))
        loads = [r["page"] for r in panel.of_kind("load")]
        self.assertLessEqual(len(loads), 2, f"reloaded more than once: {loads}")
        now = panel.of_kind("load")[-1]["page"]
        facts = dom(panel, now)
        # The screen holds the focus while it is up; the draft waits in its field behind it.
        self.assertEqual(facts["fields"].get("n-body"), draft, facts)
        self.assertTrue(facts["offline"] and facts["offline"]["buttonFocused"], facts)
        self.assertIsNotNone(facts["offline"], "no offline screen after two minutes")

        # The API is back: the screen lifts through the reset hook, the draft is still there.
        panel.control(health="up")
        facts = wait_dom(panel, now, lambda f: f["offline"] is None, 30, "the screen to lift")
        self.assertEqual((facts["focused"] or {}).get("value"), draft, facts)
        self.assertEqual([r["page"] for r in panel.of_kind("load")], loads)

    @time_limit(480)
    def test_a_page_whose_policy_refuses_the_probe_is_left_alone(self):
        # Without a runtime configuration the watch probes the default API base, which the
        # panel's connect-src does not list.
        panel = self.start_panel(ALLOWED_PORT)
        panel.control(config=False)
        program = self.start_program(panel_url=PANEL)
        load = self.wait_panel_load(panel)
        wid = self.wait_viewable(program)
        page = load["page"]
        self.assertIsNone(load["appConfig"])
        panel.wait_kind("painted", page=page)
        decoy = FocusDecoy(self.log_dir)
        self.addCleanup(decoy.stop)

        began = time.monotonic()
        while time.monotonic() - began < 300:
            refocus(wid, decoy)          # each focus asks for a probe at once
            time.sleep(20)
        self.assertEqual([r["page"] for r in panel.of_kind("load")], [page],
                         "the shell reloaded the page")
        self.assertEqual([r for r in panel.of_kind("cover") if r.get("id") == "bvo-root"], [],
                         "the offline screen came up")
        refused = [r for r in panel.of_kind("violation")
                   if "api.brenvale.com" in str(r.get("blocked"))]
        self.assertEqual(len(refused), 1, f"the refused probe was sent again: {refused}")
        last_tick = panel.of_kind("tick")[-1]
        self.assertGreater(last_tick["n"], 250, "the page stopped ticking")
        self.assertIsNone(dom(panel, page)["offline"])


class StartScreenOfflineTest(E2ECase):

    def probes(self, panel, start=0):
        return [r for r in panel.requests()[start:] if r["path"].startswith(PROBE)]

    def test_start_screen_shows_the_offline_screen_until_the_panel_is_back(self):
        panel = self.start_panel(ALLOWED_PORT)
        panel.control(panel="stall")         # the loading card stays while the probe is held
        program = self.start_program(panel_url=PANEL)
        wait_until(lambda: self.probes(panel), START_TIMEOUT, "the start screen's probe")
        wid = self.wait_viewable(program)
        wait_until(lambda: looks_like_loading_card(window_pixels(wid)), 10,
                   "the loading card")
        screenshot(self.shot("start-loading-card"))

        # The panel goes away: the held probe is dropped, the offline screen comes up.
        panel.control(panel="down")
        wait_until(lambda: looks_like_offline_screen(window_pixels(wid)), 15,
                   "the offline screen on the start screen")
        info = window_info(wid)
        whole = {"left": 0, "top": 0, "width": info["width"], "height": info["height"]}
        slash_shot(self.shot("start-offline-unreachable"), wid, whole)

        # The countdown: a new probe about every 5 seconds.
        wait_until(lambda: len(self.probes(panel)) >= 4, 30, "the start screen's retries")
        times = [r["t"] for r in self.probes(panel)]
        for a, b in zip(times[1:], times[2:]):
            self.assertTrue(4.0 <= b - a <= 12.0, f"retries {b - a:.1f} s apart: {times}")

        # The panel is back: the same program, the same window, now on the panel.
        panel.control(panel="up")
        load = self.wait_panel_load(panel, timeout=20)
        self.assertEqual(load["href"], PANEL + "/")
        self.assertEqual(load["historyLength"], 1)
        self.assertTrue(program.running())
        self.assertEqual(len(self.programs), 1)
        self.assertEqual(window_info(wid)["map_state"], "IsViewable")

    def test_start_screen_without_network_waits_in_offline_mode(self):
        if not in_private_network():
            self.skipTest("needs the network namespace of tests/e2e/run (run as root)")
        panel = self.start_panel(ALLOWED_PORT)
        self.addCleanup(set_default_route, True)
        set_default_route(False)
        program = self.start_program(panel_url=PANEL)
        wid = self.wait_viewable(program)
        wait_until(lambda: looks_like_offline_screen(window_pixels(wid)), START_TIMEOUT,
                   "the offline screen on the start screen")
        info = window_info(wid)
        whole = {"left": 0, "top": 0, "width": info["width"], "height": info["height"]}
        slash_shot(self.shot("start-offline-offline"), wid, whole)
        # With no network the start screen sends no probe at all.
        self.assertEqual(self.probes(panel), [])

        # The network is back: the panel is reached, in the same window.
        set_default_route(True)
        load = self.wait_panel_load(panel, timeout=20)
        self.assertEqual(load["href"], PANEL + "/")
        self.assertEqual(load["historyLength"], 1)
        self.assertTrue(load["online"])
        self.assertEqual(window_info(wid)["map_state"], "IsViewable")


class StartScreenOfflineStrictTest(StartScreenOfflineTest):
    """The same with the strict demo panel behind the start screen."""
    strict_panel = True
