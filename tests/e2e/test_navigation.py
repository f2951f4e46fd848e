"""Where the main window may go: the panel stays, and every other address is handed out."""

import re
import subprocess
import time
from urllib.parse import quote

from handlers import DesktopHandlers
from harness import (ALLOWED_PORT, PROGRAM, STEP_TIMEOUT, E2ECase, Program, window_info,
                     window_property, wait_until)

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
SIGN_IN_PORT = 5174   # the sign-in origin of the sign-in test build
SIGN_IN_PROGRAM = PROGRAM.parent / "brenvale-desktop-sign-in"


def real_click(wid, x, y):
    subprocess.run(["xdotool", "mousemove", "--window", str(wid), str(x), str(y), "click", "1"],
                   capture_output=True, timeout=10)


# A spot on the demo panel's header with nothing to click on.
HEADER_SPOT = (600, 24)
# The demo page's title, which a sign-in popup takes for its window.
DEMO_TITLE = "Brenvale demo panel"


def windows_titled(pid, title):
    out = subprocess.run(["xdotool", "search", "--all", "--pid", str(pid), "--name",
                          f"^{re.escape(title)}$"], capture_output=True, text=True,
                         timeout=10).stdout
    return [int(w) for w in out.split()
            if window_info(int(w))["map_state"] == "IsViewable"]


class NavigationTest(E2ECase):

    def start_shell(self, program=None, foreign_frame=False, **options):
        self.handlers = DesktopHandlers(self.dirs)
        self.foreign = self.start_panel(name="foreign")
        if foreign_frame:
            options["frames"] = [self.foreign.origin + "/frame.html"]
        panel = self.start_panel(ALLOWED_PORT, **options)
        env = self.env(PANEL, G_MESSAGES_DEBUG="brenvale")
        if program:
            self.programs.append(Program(env, [], self.log_dir, "program1", path=program))
        else:
            self.start_program(env=env)
        load = self.wait_panel_load(panel)
        return panel, load

    def by_click(self, panel, load, work):
        """The page does `work` inside a real click, as popups need a user's action."""
        panel.command("on-click", page=load["page"], then=work)
        real_click(self.wait_viewable(self.programs[0]), *HEADER_SPOT)

    def assertPanelStayed(self, panel, load):
        """The same panel document still answers; nothing foreign loaded in the window."""
        facts = panel.command("facts", page=load["page"])
        self.assertEqual(facts["value"]["origin"], PANEL)
        self.assertEqual(self.foreign.of_kind("load", role="main"), [])

    def test_every_way_of_leaving_hands_the_address_to_the_browser_once(self):
        panel, load = self.start_shell()
        foreign = self.foreign.origin

        # (way, the page's work, the address the browser must get, done in a real click).
        # Without a click the program hands out one address in a while for the whole window,
        # so only the first way goes without one; each other has a click of its own, as a
        # person leaving the panel does.
        ways = [
            ("script", {"op": "leave"}, "/index.html?via=script", False),
            ("link", {"op": "link"}, "/index.html?via=link", True),
            ("form", {"op": "form", "method": "post"}, "/index.html?via=form", True),
            ("new-window link", {"op": "link", "target": "_blank"}, "/index.html?via=blank", True),
            ("window.open", {"op": "open"}, "/index.html?via=open", True),
            # The panel's server answers the click's navigation with a redirect out.
            ("redirect from the panel's server", {"op": "leave"}, "/index.html?via=redirect", True),
        ]
        handed = 0
        for way, work, path, click in ways:
            with self.subTest(way):
                url = foreign + path
                if way.startswith("redirect"):
                    work = dict(work, url=PANEL + "/redirect?to=" + quote(url, safe=""))
                else:
                    work = dict(work, url=url)
                if click:
                    self.by_click(panel, load, work)
                else:
                    panel.command(page=load["page"], **work)
                handed += 1
                calls = self.handlers.wait_calls("browser", handed)
                self.assertEqual(calls[handed - 1:], [url])
                self.assertPanelStayed(panel, load)

        self.assertEqual(self.handlers.calls("mail"), [])

    def test_a_frame_navigating_the_top_after_a_click(self):
        panel, load = self.start_shell(foreign_frame=True)
        frame = self.foreign.wait_kind("load", role="frame")
        url = self.foreign.origin + "/index.html?via=frame"
        self.foreign.command("top-on-click", role="frame", page=frame["page"], url=url)
        rect = next(r for r in panel.command("frame-rects", page=load["page"])["value"]
                    if r["src"].startswith(self.foreign.origin))
        wid = self.wait_viewable(self.programs[0])
        real_click(wid, int(rect["left"] + rect["width"] / 2), int(rect["top"] + rect["height"] / 2))
        self.assertEqual(self.handlers.wait_calls("browser", 1), [url])
        self.assertPanelStayed(panel, load)

    def test_other_schemes_go_to_their_handler(self):
        panel, load = self.start_shell()
        # (name, the page's work, the address, done in a real click): one without a click,
        # the others each after a click of their own (see the test above).
        cases = [
            ("mailto", {"op": "link"}, "mailto:ada@example.com?subject=Lunch", False),
            ("tel", {"op": "link"}, "tel:+15551234", True),
            ("mailto by script", {"op": "leave"}, "mailto:grace@example.com", True),
            ("mailto in a new window", {"op": "link", "target": "_blank"},
             "mailto:alan@example.com", True),
        ]
        for n, (name, work, url, click) in enumerate(cases, start=1):
            with self.subTest(name):
                if click:
                    self.by_click(panel, load, dict(work, url=url))
                else:
                    panel.command(page=load["page"], url=url, **work)
                self.assertEqual(self.handlers.wait_calls("mail", n)[n - 1:], [url])
                self.assertPanelStayed(panel, load)
        with self.subTest("never handed out"):
            for url in ("file:///etc/passwd", "brenvale-ipc://localhost/desktop_info"):
                panel.command("link", page=load["page"], url=url)
            time.sleep(2)
            self.assertPanelStayed(panel, load)
        self.assertEqual(self.handlers.calls("browser"), [])

    def frame_spot(self, panel, load):
        """The middle of the first embedded page, in the window's coordinates."""
        rect = next(r for r in panel.command("frame-rects", page=load["page"])["value"]
                    if r["src"].startswith(self.foreign.origin))
        return int(rect["left"] + rect["width"] / 2), int(rect["top"] + rect["height"] / 2)

    def test_a_frame_sending_itself_to_a_scheme_in_a_loop_starts_its_program_rarely(self):
        panel, load = self.start_shell(foreign_frame=True)
        frame = self.foreign.wait_kind("load", role="frame")
        # Every 100 ms for 20 s, without a click: 200 tries.
        done = self.foreign.command("scheme-loop", role="frame", page=frame["page"],
                                    scheme="brenvale-test", everyMs=100, forMs=20000)
        self.assertEqual(done["value"], "looping")
        finished = self.foreign.wait_kind("scheme-loop-done", role="frame", timeout=60)
        self.assertGreaterEqual(finished["tries"], 150)
        calls = self.handlers.wait_calls("scheme", 1, settle=3)
        self.note(f"a frame sending itself to a scheme every 100 ms for 20 s: "
                  f"{finished['tries']} tries, {len(calls)} launches")
        # One launch in 10 s for the whole window: at 0 s, 10 s and 20 s at most.
        self.assertGreaterEqual(len(calls), 1)
        self.assertLessEqual(len(calls), 3, calls)
        self.assertPanelStayed(panel, load)

    def test_one_click_in_a_frame_opening_fifty_windows_starts_the_browser_once(self):
        panel, load = self.start_shell(foreign_frame=True)
        frame = self.foreign.wait_kind("load", role="frame")
        url = self.foreign.origin + "/index.html?via=open-many"
        self.foreign.command("on-click", role="frame", page=frame["page"],
                             then={"op": "open-many", "url": url, "count": 50})
        real_click(self.wait_viewable(self.programs[0]), *self.frame_spot(panel, load))
        self.foreign.wait_kind("clicked-work", role="frame", page=frame["page"])
        calls = self.handlers.wait_calls("browser", 1, settle=5)
        self.note(f"one click, window.open 50 times in a frame: {len(calls)} launches")
        self.assertEqual(calls, [url + "&n=0"])
        self.assertPanelStayed(panel, load)

    def test_same_origin_navigation_stays_in_the_window(self):
        panel, load = self.start_shell()
        start = len(panel.reports())
        panel.command("leave", page=load["page"], url=PANEL + "/index.html?same")
        again = self.wait_panel_load(panel, start=start)
        self.assertTrue(again["href"].endswith("?same"), again)
        self.assertEqual((again["ipc"], again["refresh"], again["offlineWatch"]),
                         ("object", "function", True))
        self.assertEqual(self.handlers.wait_calls("browser", 0, settle=1), [])

    def test_sign_in_origin_loads_without_the_bridge_and_returns(self):
        if not SIGN_IN_PROGRAM.exists():
            self.fail(f"{SIGN_IN_PROGRAM} is not built")
        sign_in = self.start_panel(SIGN_IN_PORT, name="sign-in")
        panel, load = self.start_shell(program=SIGN_IN_PROGRAM)
        panel.command("leave", page=load["page"], url=sign_in.origin + "/index.html?login")
        page = sign_in.wait_kind("load")
        self.assertEqual((page["ipc"], page["refresh"], page["offlineWatch"]),
                         ("undefined", "undefined", "undefined"))
        start = len(panel.reports())
        sign_in.command("leave", page=page["page"], url=PANEL + "/index.html?signed-in")
        back = self.wait_panel_load(panel, start=start)
        self.assertTrue(back["href"].endswith("?signed-in"), back)
        self.assertEqual((back["ipc"], back["refresh"], back["offlineWatch"]),
                         ("object", "function", True))
        self.assertEqual(self.handlers.calls("browser"), [])

    def test_sign_in_popup_answers_the_panel_and_closes(self):
        if not SIGN_IN_PROGRAM.exists():
            self.fail(f"{SIGN_IN_PROGRAM} is not built")
        sign_in = self.start_panel(SIGN_IN_PORT, name="sign-in")
        panel, load = self.start_shell(program=SIGN_IN_PROGRAM)
        pid = self.programs[0].pid
        main = self.wait_viewable(self.programs[0])

        def open_popup(query):
            start = len(sign_in.reports())
            self.by_click(panel, load, {"op": "open", "url": f"{sign_in.origin}/index.html?{query}",
                                        "features": "popup,width=480,height=600"})
            page = sign_in.wait_kind("load", start=start)
            wid = wait_until(lambda: windows_titled(pid, DEMO_TITLE), STEP_TIMEOUT,
                             "the sign-in popup's window")[0]
            return page, wid

        with self.subTest("opened beside the panel, without the bridge or the page scripts"):
            page, wid = open_popup("popup=1")
            self.assertEqual((page["ipc"], page["refresh"], page["offlineWatch"], page["opener"]),
                             ("undefined", "undefined", "undefined", True))
            self.assertIn(hex(main), window_property(wid, "WM_TRANSIENT_FOR"))
            info = window_info(wid)
            self.assertEqual((info["width"], info["height"]), (480, 600), info)

        with self.subTest("answers through window.opener and closes itself"):
            start = len(panel.reports())
            sign_in.command("post-opener", page=page["page"], targetOrigin=PANEL,
                            message={"signedIn": True, "code": "c0de"})
            message = panel.wait_kind("message", page=load["page"], start=start)
            self.assertEqual((message["data"], message["from"]),
                             ({"signedIn": True, "code": "c0de"}, sign_in.origin))
            sign_in.command("close", page=page["page"])
            wait_until(lambda: not windows_titled(pid, DEMO_TITLE), STEP_TIMEOUT,
                       "the popup to close after window.close()")
            self.assertPanelStayed(panel, load)

        with self.subTest("leaving the sign-in origins goes to the browser, the popup stays"):
            page, wid = open_popup("popup=2")
            away = self.foreign.origin + "/index.html?from=popup"
            sign_in.command("leave", page=page["page"], url=away)
            self.assertEqual(self.handlers.wait_calls("browser", 1), [away])
            self.assertEqual(sign_in.command("facts", page=page["page"])["value"]["origin"],
                             sign_in.origin)
            self.assertEqual(self.foreign.of_kind("load"), [])

        with self.subTest("closed when the panel's page goes away"):
            start = len(panel.reports())
            panel.command("reload", page=load["page"])
            load = self.wait_panel_load(panel, start=start)
            wait_until(lambda: not windows_titled(pid, DEMO_TITLE), STEP_TIMEOUT,
                       "the popup to close with the page that opened it")

        with self.subTest("any other window.open still goes to the browser, once"):
            url = self.foreign.origin + "/index.html?via=open-beside-sign-in"
            self.by_click(panel, load, {"op": "open", "url": url})
            self.assertEqual(self.handlers.wait_calls("browser", 2), [away, url])
            self.assertEqual(windows_titled(pid, DEMO_TITLE), [])
            self.assertPanelStayed(panel, load)

    def test_a_sign_in_page_takes_the_window_only_after_the_users_gesture(self):
        if not SIGN_IN_PROGRAM.exists():
            self.fail(f"{SIGN_IN_PROGRAM} is not built")
        sign_in = self.start_panel(SIGN_IN_PORT, name="sign-in")
        panel, load = self.start_shell(program=SIGN_IN_PROGRAM)
        pid = self.programs[0].pid
        self.by_click(panel, load, {"op": "open", "url": f"{sign_in.origin}/index.html?popup=1",
                                    "features": "popup,width=480,height=600"})
        popup = sign_in.wait_kind("load")
        wid = wait_until(lambda: windows_titled(pid, DEMO_TITLE), STEP_TIMEOUT,
                         "the sign-in popup's window")[0]

        with self.subTest("on its own: the panel stays"):
            start = len(sign_in.reports())
            sign_in.command("opener-navigate", page=popup["page"],
                            url=sign_in.origin + "/index.html?taken")
            time.sleep(4)
            self.assertPanelStayed(panel, load)
            self.assertEqual([r for r in sign_in.reports()[start:]
                              if r.get("kind") == "load" and "taken" in r.get("href", "")], [])

        with self.subTest("after a click in the popup: a round trip"):
            start = len(sign_in.reports())
            sign_in.command("on-click", page=popup["page"],
                            then={"op": "opener-navigate",
                                  "url": sign_in.origin + "/index.html?trip"})
            real_click(wid, 200, 24)
            trip = sign_in.wait_report(lambda r: r.get("kind") == "load"
                                       and r.get("href", "").endswith("?trip"), start=start)
            self.assertFalse(trip["opener"], trip)
            self.assertEqual((trip["ipc"], trip["refresh"]), ("undefined", "undefined"))
            start = len(panel.reports())
            sign_in.command("leave", page=trip["page"], url=PANEL + "/index.html?back")
            back = self.wait_panel_load(panel, start=start)
            self.assertTrue(back["href"].endswith("?back"), back)
        self.assertEqual(self.handlers.calls("browser"), [])

    def test_the_way_back_from_an_error_page(self):
        panel, load = self.start_shell()
        panel.control(panel="down")
        panel.command("leave", page=load["page"], url=PANEL + "/index.html?gone")
        time.sleep(3)  # the engine's error page replaces the panel
        panel.control(panel="up")
        start = len(panel.reports())
        second = self.start_program(panel_url=PANEL, name="second-launch")
        self.assertEqual(second.wait_exit(STEP_TIMEOUT), 0)
        again = self.wait_panel_load(panel, start=start)
        self.assertNotEqual(again["page"], load["page"])
