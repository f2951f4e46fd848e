"""The page's context menu and spell checking, end to end: real right-clicks on the demo
panel's composer, link, picture and background. The program's debug log names the entries of
each menu it shows (on standard output); the keyboard then picks one, as a user would. Screenshots:
`misspelt-word.png` (the word underlined), `context-menu-spelling.png` (with its
suggestions) and
`context-menu-link.png`."""

import json
import os
import re
import shutil
import subprocess
import time

from covers import activate, dom
from handlers import DesktopHandlers
from harness import ALLOWED_PORT, E2ECase, screenshot, wait_until, window_info

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
LINK = "https://example.org/help"
MENU_LINE = re.compile(r"context menu:((?: [\w-]+)+)$", re.M)
CLIPBOARD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "clipboard.py")
DEBIAN_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"


def clipboard():
    """The clipboard as another program would paste it."""
    done = subprocess.run([DEBIAN_PYTHON, CLIPBOARD], capture_output=True, text=True,
                          timeout=20, check=True)
    return json.loads(done.stdout)


def xdotool(*args):
    subprocess.run(["xdotool", *args], capture_output=True, timeout=10, check=True)


class ContextMenuTest(E2ECase):

    def start_shell(self, **extra_env):
        self.handlers = DesktopHandlers(self.dirs)
        panel = self.start_panel(ALLOWED_PORT)
        # The user's language as LANGUAGE names it: it needs no generated locale of the C
        # library, which a test machine may lack.
        env = self.env(PANEL, **dict({"G_MESSAGES_DEBUG": "brenvale", "LANGUAGE": "en_US:en",
                                      "LANG": "C.UTF-8"}, **extra_env))
        env.pop("LC_ALL", None)
        env.pop("LC_MESSAGES", None)
        program = self.start_program(env=env)
        load = self.wait_panel_load(panel)
        wid = self.wait_viewable(program)
        panel.wait_kind("painted", page=load["page"])
        places = panel.command("playground", page=load["page"])["value"]
        return panel, program, load, wid, places

    def debug_log(self, program):
        """The program's debug messages (GLib writes them to standard output)."""
        return program.stdout_path.read_text(errors="replace")

    def menus(self, program):
        return [m.split() for m in MENU_LINE.findall(self.debug_log(program))]

    def right_click(self, program, wid, rect, dx=None, dy=None):
        """A right-click inside a page rectangle; returns the entries of the menu it opened."""
        before = len(self.menus(program))
        info = window_info(wid)
        x = info["x"] + int(rect["left"] + (dx if dx is not None else rect["width"] / 2))
        y = info["y"] + int(rect["top"] + (dy if dy is not None else rect["height"] / 2))
        activate(wid)
        xdotool("mousemove", str(x), str(y), "click", "3")
        menus = wait_until(lambda: self.menus(program)[before:], 10, "a context menu")
        self.assertEqual(len(menus), 1, menus)
        return menus[0]

    def close_menu(self):
        time.sleep(0.3)
        xdotool("key", "Escape")

    def test_a_misspelt_word_is_underlined_and_a_suggestion_replaces_it(self):
        panel, program, load, wid, places = self.start_shell()
        wait_until(lambda: "spell checking in en_US" in self.debug_log(program), 10,
                   "the spell checker set up once the panel has loaded")
        self.assertEqual(panel.command("focus", page=load["page"], field="composer")["value"],
                         True)
        xdotool("type", "--delay", "40", "recieve ")
        time.sleep(1.0)  # the checker marks the word once it is finished
        screenshot("misspelt-word")
        # Low on the word, so the menu opens below its underline.
        entries = self.right_click(program, wid, places["composer"], dx=60, dy=31)
        self.assertEqual(entries[0], "spelling-guess", entries)
        for entry in ("ignore-spelling", "learn-spelling", "cut", "copy", "paste", "select-all"):
            self.assertIn(entry, entries)
        for entry in ("go-back", "reload", "open-link-in-new-window", "inspect-element"):
            self.assertNotIn(entry, entries)
        time.sleep(0.5)
        screenshot("context-menu-spelling")
        # The first suggestion, picked with the keyboard.
        xdotool("key", "Down", "Return")
        facts = wait_until(
            lambda: (lambda f: f if f["focused"] and "receive" in f["focused"]["value"] else None)(
                dom(panel, load["page"])), 10, "the suggestion in the composer")
        self.assertEqual((facts["focused"]["id"], facts["focused"]["value"]), ("composer", "receive "))

    def type_misspelt_word_and_open_its_menu(self, panel, program, load, wid, places):
        self.assertEqual(panel.command("focus", page=load["page"], field="composer")["value"],
                         True)
        xdotool("type", "--delay", "40", "recieve ")
        time.sleep(1.0)
        return self.right_click(program, wid, places["composer"], dx=60, dy=31)

    def test_the_spell_checker_follows_the_users_language(self):
        # A dictionary of the user's own (Enchant's folder in the configuration): the English
        # word list under the name of a German one, so English misspellings show it is used.
        own = self.dirs["config"] / "enchant" / "hunspell"
        own.mkdir(parents=True)
        for kind in ("dic", "aff"):
            shutil.copyfile(f"/usr/share/hunspell/en_US.{kind}", own / f"de_DE.{kind}")
        panel, program, load, wid, places = self.start_shell(LANGUAGE="de_AT:de")
        wait_until(lambda: "spell checking in de_DE" in self.debug_log(program), 10,
                   "the spell checker in the user's own German dictionary")
        entries = self.type_misspelt_word_and_open_its_menu(panel, program, load, wid, places)
        self.assertEqual(entries[0], "spelling-guess", entries)
        self.close_menu()

    def test_a_language_without_a_dictionary_is_not_checked_in_another(self):
        panel, program, load, wid, places = self.start_shell(LANGUAGE="fr_FR:fr")
        wait_until(lambda: "spell checking off" in self.debug_log(program), 10,
                   "the spell checker left off")
        self.assertIn("spell checking: no dictionary for fr_FR, fr (installed: ",
                      program.stderr())
        entries = self.type_misspelt_word_and_open_its_menu(panel, program, load, wid, places)
        self.assertNotIn("spelling-guess", entries)
        self.close_menu()

    def test_a_link_and_a_picture_offer_copy_and_nothing_that_leaves_the_window(self):
        panel, program, load, wid, places = self.start_shell()
        entries = self.right_click(program, wid, places["link-out"])
        self.assertEqual(entries, ["open-link-externally", "copy-link"])
        time.sleep(0.5)
        screenshot("context-menu-link")
        xdotool("key", "Down", "Return")
        self.assertEqual(self.handlers.wait_calls("browser", 1), [LINK])
        # The panel stays: the same document answers and nothing else loaded.
        self.assertEqual(panel.command("facts", page=load["page"])["value"]["origin"], PANEL)
        self.assertEqual(len(panel.of_kind("load")), 1)

        # "Copy Link" copies the address.
        self.right_click(program, wid, places["link-out"])
        time.sleep(0.3)
        xdotool("key", "Down", "Down", "Return")
        wait_until(lambda: clipboard()["text"] == LINK, 10, "the link on the clipboard")

        # A picture: copied, not opened or saved.
        entries = self.right_click(program, wid, places["picture"])
        self.assertEqual(entries, ["copy-image", "copy-image-address"])
        time.sleep(0.3)
        xdotool("key", "Down", "Return")
        wait_until(lambda: clipboard()["image"] == [96, 48], 10, "the picture on the clipboard")

        # The page itself: back, forward and reload go, and with them the whole menu.
        background = {"left": places["drop-zone"]["left"], "top": places["drop-zone"]["top"],
                      "width": places["drop-zone"]["width"],
                      "height": places["drop-zone"]["height"]}
        self.assertEqual(self.right_click(program, wid, background), ["none"])
        self.assertEqual(self.handlers.calls("browser"), [LINK])

    def test_inspect_element_only_with_the_developer_tools_switched_on(self):
        panel, program, load, wid, places = self.start_shell(BRENVALE_DEVTOOLS="1")
        self.assertEqual(self.right_click(program, wid, places["drop-zone"]), ["inspect-element"])
        self.close_menu()
        entries = self.right_click(program, wid, places["link-out"])
        self.assertEqual(entries, ["open-link-externally", "copy-link", "separator",
                                   "inspect-element"])
        self.close_menu()
