"""Refresh all, end to end: the floating button's default spot, and F5 and Ctrl+R pressed in
the window run the full refresh (overlay, re-fetches past the HTTP cache, reload)."""

from covers import dom, key, wait_dom
from harness import ALLOWED_PORT, E2ECase, screenshot, wait_until

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
REFETCHED = ("/", "/index.html", "/runtime-config.js")


class RefreshTest(E2ECase):

    def test_refresh_button_at_its_default_spot(self):
        panel = self.start_panel(ALLOWED_PORT)
        program = self.start_program(panel_url=PANEL)
        load = self.wait_panel_load(panel)
        self.wait_viewable(program)
        panel.wait_kind("painted", page=load["page"])
        facts = wait_dom(panel, load["page"], lambda f: f["refreshButton"], 10,
                         "the refresh button")
        rect = facts["refreshButton"]["rect"]
        self.assertEqual(facts["refreshButton"]["title"], "Refresh all (F5)")
        self.assertEqual((rect["left"], rect["width"], rect["height"]), (16, 44, 44), facts)
        self.assertEqual(rect["top"], facts["innerHeight"] - 44 - 16, facts)
        screenshot(self.shot("refresh-button"))

    def test_a_hidden_start_leaves_the_button_at_its_default_spot(self):
        # A start at login: the page loads in the hidden window; a second launch shows it.
        panel = self.start_panel(ALLOWED_PORT)
        program = self.start_program("--minimized", panel_url=PANEL)
        load = self.wait_panel_load(panel)
        wait_dom(panel, load["page"], lambda f: f["refreshButton"], 10, "the refresh button")
        second = self.start_program(panel_url=PANEL, name="second")
        self.assertEqual(second.wait_exit(30), 0, second.stderr())
        self.wait_viewable(program)
        facts = wait_dom(panel, load["page"],
                         lambda f: f["refreshButton"] and f["innerHeight"] > 100, 10,
                         "the refresh button in the shown window")
        rect = facts["refreshButton"]["rect"]
        self.assertEqual(rect["left"], 16, facts)
        self.assertEqual(rect["top"], facts["innerHeight"] - 44 - 16, facts)

    def test_f5_and_ctrl_r_run_the_full_refresh(self):
        panel = self.start_panel(ALLOWED_PORT)
        program = self.start_program(panel_url=PANEL)
        load = self.wait_panel_load(panel)
        wid = self.wait_viewable(program)
        page = load["page"]
        panel.wait_kind("painted", page=page)

        for keys in ("F5", "ctrl+r"):
            with self.subTest(keys):
                requests_from, reports_from = len(panel.requests()), len(panel.reports())
                # Held requests keep the refresh from finishing, so its overlay can be seen.
                panel.control(panel="stall")
                key(wid, keys)

                def refetches():
                    seen = [r for r in panel.requests()[requests_from:]
                            if r["path"] in REFETCHED]
                    return seen if {r["path"] for r in seen} == set(REFETCHED) else None
                refetched = wait_until(refetches, 20, "the re-fetches of the refresh")
                for r in refetched:
                    self.assertEqual(r["method"], "GET", r)
                    self.assertEqual(r["cache_control"], "no-cache", r)
                    self.assertEqual(r["panel"], "stall", r)
                self.assertEqual(len(refetched), 3, refetched)

                panel.wait_report(lambda r: (r.get("kind") == "cover" and r.get("page") == page
                                             and r.get("id") == "brenvale-refresh-overlay"
                                             and r.get("present")),
                                  10, "the refresh overlay", start=reports_from)
                facts = dom(panel, page)
                self.assertEqual(facts["overlay"]["text"], "Refreshing Brenvale\u2026")
                self.assertEqual(facts["overlay"]["rect"],
                                 {"left": 0, "top": 0, "width": facts["innerWidth"],
                                  "height": facts["innerHeight"]})
                # No plain reload went ahead of the re-fetches.
                self.assertEqual([r for r in panel.of_kind("load")[1:]
                                  if r["seq"] > reports_from], [])
                if keys == "F5":
                    screenshot(self.shot("refresh-overlay"))

                panel.control(panel="up")
                again = self.wait_panel_load(panel, timeout=20, start=reports_from)
                self.assertNotEqual(again["page"], page)
                self.assertEqual(again["navigationType"], "reload")
                self.assertEqual(again["href"], PANEL + "/")
                page = again["page"]
                panel.wait_kind("painted", page=page)


class RefreshStrictTest(RefreshTest):
    """The same under the strict demo panel: the button and the overlay need no inline styles."""
    strict_panel = True
