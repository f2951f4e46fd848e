"""The tray icon as a tray host sees it: a StatusNotifierItem with its dbusmenu menu, the
commands of the menu's entries, and registering again when the host restarts."""

from desktop_peers import TrayItem, TrayWatcher, press
from harness import (ALLOWED_PORT, START_TIMEOUT, STEP_TIMEOUT, E2ECase, viewable_windows,
                     wait_until)

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"

# The menu from top to bottom: (label, or None for a separator; whether it is a check item).
MENU = [
    ("Open Brenvale", False),
    ("Refresh all", False),
    (None, False),
    ("Open at Login", True),
    (None, False),
    ("Quit Brenvale", False),
]


class TrayTest(E2ECase):

    def start_watcher(self, name="watcher", host=True):
        watcher = TrayWatcher(self.bus, self.log_dir, host=host, name=name)
        self.addCleanup(watcher.stop)
        return watcher

    def start_with_tray(self, *args, panel=None):
        """The program with the test's watcher; returns the program and its tray item, once
        the program knows the tray host is there."""
        watcher = self.start_watcher()
        program = self.start_program(*args, panel_url=PANEL if panel else None)
        service = watcher.wait_item(START_TIMEOUT)
        watcher.wait_host_asked(watcher.sender_of(service))
        return program, TrayItem(self.bus, service), watcher

    def test_an_installed_program_names_its_tray_icon(self):
        self.install_icon()
        _, item, _ = self.start_with_tray("--minimized")
        props = item.properties()
        self.assertEqual(props["IconName"], "com.brenvale.desktop")
        self.assertEqual(len(props["IconPixmap"]), 6, "pixmaps too, for hosts without the theme")

    def wait_toggle(self, item, state):
        return wait_until(lambda: item.toggle_state("Open at Login") == state, STEP_TIMEOUT,
                          f"the 'Open at Login' mark to read {state}")

    def test_item_properties_and_menu_layout(self):
        program, item, _ = self.start_with_tray("--minimized")
        props = item.properties()
        self.assertEqual(props["Id"], "brenvale-tray")
        self.assertEqual(props["Title"], "Brenvale")
        self.assertIs(props["ItemIsMenu"], True)
        self.assertEqual(props["ToolTip"][2], "Brenvale")
        # The sizes panels draw at scale 1 and 2, each a whole square of pixels.
        sizes = [(width, height) for width, height, _ in props["IconPixmap"]]
        self.assertEqual(sizes, [(n, n) for n in (16, 22, 24, 32, 48, 64)])
        for width, height, pixels in props["IconPixmap"]:
            self.assertEqual(len(pixels), width * height * 4, width)
            self.assertTrue(any(pixels[0::4]), f"the {width} px image is fully transparent")
        self.assertEqual(props["IconName"], "", "not installed: no icon by name")

        layout = item.layout()
        children = layout["children"]
        self.assertEqual(len(children), len(MENU), children)
        for position, (child, (label, check)) in enumerate(zip(children, MENU), start=1):
            with self.subTest(position=position, label=label):
                props = child["properties"]
                self.assertEqual(child["children"], [])
                if label is None:
                    self.assertEqual(props.get("type"), "separator", props)
                    continue
                self.assertEqual(props.get("label"), label)
                self.assertNotEqual(props.get("type"), "separator")
                self.assertIs(props.get("enabled", True), True)
                self.assertIs(props.get("visible", True), True)
                self.assertNotIn("shortcut", props)
                if check:
                    self.assertEqual(props.get("toggle-type"), "checkmark", props)
                    # Launch at login is off in a fresh configuration folder.
                    self.assertEqual(props.get("toggle-state"), 0, props)
                else:
                    self.assertNotIn("toggle-type", props)
        self.assertTrue(program.running())

    def test_menu_entries_run_their_commands(self):
        panel = self.start_panel(ALLOWED_PORT, reset=True)
        program, item, _ = self.start_with_tray("--minimized", panel=panel)
        first = self.wait_panel_load(panel)
        self.assertEqual(viewable_windows(program.pid), [])
        entry = self.autostart_entry()

        with self.subTest("Open Brenvale shows the hidden window"):
            item.click("Open Brenvale")
            wid = self.wait_viewable(program, STEP_TIMEOUT)

        with self.subTest("Refresh all shows the window and refreshes the panel"):
            press(wid, "ctrl+w")
            wait_until(lambda: not viewable_windows(program.pid), STEP_TIMEOUT,
                       "the window to hide")
            start = len(panel.reports())
            item.click("Refresh all")
            self.wait_viewable(program, STEP_TIMEOUT)
            # The page's full refresh ran: the panel's reset hook, then a fresh load.
            panel.wait_kind("reset-called", start=start, page=first["page"])
            load = self.wait_panel_load(panel, STEP_TIMEOUT, start=start)
            self.assertNotEqual(load["page"], first["page"])
            self.assertEqual(load["navigationType"], "reload")

        with self.subTest("Open at Login switches launch at login, and the mark follows"):
            self.assertFalse(entry.exists())
            item.click("Open at Login")
            wait_until(entry.is_file, STEP_TIMEOUT, f"{entry} to be written")
            self.wait_toggle(item, 1)
            self.assertIn("--minimized", entry.read_text())
            item.click("Open at Login")
            wait_until(lambda: not entry.exists(), STEP_TIMEOUT, f"{entry} to be removed")
            self.wait_toggle(item, 0)

        with self.subTest("Quit Brenvale ends the program with status 0"):
            item.click("Quit Brenvale")
            self.assertEqual(program.wait_exit(STEP_TIMEOUT), 0, program.stderr())

    def test_mark_at_start_follows_launch_at_login(self):
        # Switched on from the menu in one run, the next run starts with the mark set.
        program, item, watcher = self.start_with_tray("--minimized")
        item.click("Open at Login")
        self.wait_toggle(item, 1)
        item.click("Quit Brenvale")
        self.assertEqual(program.wait_exit(STEP_TIMEOUT), 0, program.stderr())
        self.assertTrue(self.autostart_entry().is_file())
        watcher.stop()

        program, item, _ = self.start_with_tray("--minimized")
        self.assertEqual(item.toggle_state("Open at Login"), 1)
        # Quit from a hidden window, too.
        self.assertEqual(viewable_windows(program.pid), [])
        item.click("Quit Brenvale")
        self.assertEqual(program.wait_exit(STEP_TIMEOUT), 0, program.stderr())

    def test_mark_follows_launch_at_login_switched_by_the_page(self):
        panel = self.start_panel(ALLOWED_PORT)
        program, item, _ = self.start_with_tray("--minimized", panel=panel)
        self.wait_panel_load(panel)
        entry = self.autostart_entry()
        for enabled, mark in ((True, 1), (False, 0), (True, 1)):
            with self.subTest(enabled=enabled):
                result = panel.invoke("desktop_set_autostart", {"enabled": enabled})
                self.assertEqual((result["outcome"], result.get("value")), ("resolved", enabled),
                                 result)
                self.wait_toggle(item, mark)
        # The next click in the menu turns it off, as the mark says it is on.
        item.click("Open at Login")
        wait_until(lambda: not entry.exists(), STEP_TIMEOUT, f"{entry} to be removed")
        self.wait_toggle(item, 0)
        self.assertTrue(program.running())

    def test_item_registers_again_when_the_tray_host_restarts(self):
        panel = self.start_panel(ALLOWED_PORT)
        program, item, watcher = self.start_with_tray("--minimized", panel=panel)
        self.wait_panel_load(panel)
        watcher.stop()
        again = self.start_watcher(name="watcher-restarted")
        service = again.wait_item(STEP_TIMEOUT)
        self.assertEqual(service, item.service)
        self.assertEqual(TrayItem(self.bus, service).tooltip_title(), "Brenvale")
        # And the menu still answers.
        TrayItem(self.bus, service).click("Open Brenvale")
        self.wait_viewable(program, STEP_TIMEOUT)
        self.assertTrue(program.running())
        # The shell still answers the panel.
        result = panel.invoke("desktop_target")
        self.assertEqual((result["outcome"], result.get("value")), ("resolved", PANEL), result)
