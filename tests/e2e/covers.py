"""Helpers for the tests of the shell's covers: the offline screen and the refresh overlay.

The demo panel page tells what it shows of them (the `dom` op and its `cover` reports); the
screen itself is read with ImageMagick, and window focus is moved with xdotool.
"""

import os
import re
import shutil
import subprocess
import time

from harness import SHOTS, Pixels, WaitTimeout, end_process, screenshot, wait_until, window_info

# Colours of the offline screen.
RED = (0xEF, 0x44, 0x44)            # the slash
HALO = (0xEA, 0xF1, 0xFF)           # the disc behind the symbol, drawn by the player only
BRAND_BLUE = (0x07, 0x6E, 0xFF)
STATUS_PILL = (0xFF, 0xF8, 0xEB)    # the status line's background
CARD_WHITE = (0xFF, 0xFF, 0xFF)

# The offline animation: 210 frames at 60 per second; the slash is whole from frame 106 to 185.
FRAMES = 210
FPS = 60.0

UNREACHABLE = ("Can't reach Brenvale", "Trying to reconnect")
OFFLINE = ("You're offline", "Waiting for a connection")


def countdown_re(status):
    return re.compile(re.escape(status) + r" \u00b7 retrying in ([1-5])s$")


def dom(panel, page):
    """What the panel page shows of the shell's covers (see the demo panel's `dom` op)."""
    result = panel.command("dom", page=page)
    if result.get("outcome") != "resolved":
        raise AssertionError(f"the panel page could not tell its covers: {result}")
    return result["value"]


def wait_dom(panel, page, test, timeout, what):
    """Polls the page's covers until `test` holds; returns the last reading."""
    last = {}

    def probe():
        last["value"] = dom(panel, page)
        return test(last["value"])
    try:
        wait_until(probe, timeout, what, interval=0.2)
    except WaitTimeout as err:
        raise WaitTimeout(f"{err}; the page showed {last.get('value')}") from None
    return last["value"]


def health_probes(panel, start=0):
    return [r for r in panel.requests()[start:] if r["path"].startswith("/api/v1/health?ping=")]


DECOY_TITLE = "brenvale-e2e-focus-decoy"


class FocusDecoy:
    """A second X window to move the focus to and back: the window's "focus" event fires."""

    def __init__(self, log_dir):
        self._err = open(log_dir / "focus-decoy.log", "w")
        self.proc = subprocess.Popen(["xmessage", "-geometry", "+1700+10", "-title",
                                      DECOY_TITLE, "focus decoy"],
                                     stdout=subprocess.DEVNULL, stderr=self._err)
        self.wid = wait_until(self._find, 15, "the focus decoy window", interval=0.1)

    def _find(self):
        if self.proc.poll() is not None:
            raise RuntimeError("xmessage ended; see " + self._err.name)
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                              f"^{DECOY_TITLE}$"],
                             capture_output=True, text=True, timeout=10).stdout.split()
        return int(out[0]) if out else None

    def stop(self):
        end_process(self.proc)
        self._err.close()


def active_window():
    out = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True,
                         timeout=10).stdout.strip()
    return int(out) if out.isdigit() else None


def activate(wid):
    subprocess.run(["xdotool", "windowactivate", "--sync", str(wid)], capture_output=True,
                   timeout=10)
    wait_until(lambda: active_window() == wid, 10, f"window {wid} to be active")


def refocus(wid, decoy):
    """Takes the focus away from the window and gives it back."""
    activate(decoy.wid)
    activate(wid)


def key(wid, keys):
    """Real key presses (XTEST) into the window, which is made active first."""
    activate(wid)
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], capture_output=True,
                   timeout=10, check=True)


def type_into(panel, page, wid, field, text):
    """Real typing: the page focuses the field (its text selected), then xdotool types `text`
    into the window, which replaces it; returns once the page has the text."""
    result = panel.command("focus", page=page, field=field)
    if result.get("value") is not True:
        raise AssertionError(f"the page could not focus {field}: {result}")
    activate(wid)
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True,
                   capture_output=True, timeout=30)
    wait_dom(panel, page, lambda f: (f["focused"] or {}).get("value") == text, 10,
             "the typed text in the field")


def crop(wid, rect):
    """The pixels of a rectangle of the page (CSS pixels = X pixels here) in window `wid`."""
    info = window_info(wid)
    return Pixels.grab(info["x"] + int(rect["left"]), info["y"] + int(rect["top"]),
                       int(rect["width"]), int(rect["height"]))


def count(pixels, rgb, tolerance):
    return round(pixels.share(rgb, tolerance) * pixels.width * pixels.height)


def shot_of_region(name, wid, rect):
    """A screenshot of the whole screen, and the pixels of one page rectangle in it."""
    path = screenshot(name)
    info = window_info(wid)
    x, y = info["x"] + int(rect["left"]), info["y"] + int(rect["top"])
    out = subprocess.run(["convert", str(path), "-crop",
                          f"{int(rect['width'])}x{int(rect['height'])}+{x}+{y}", "+repage",
                          "-depth", "8", "ppm:-"], capture_output=True, timeout=30).stdout
    return path, _ppm(out)


def slash_shot(name, wid, rect, timeout=60.0, aim=None, min_red=200):
    """A screenshot, kept as `name`, in which the red slash shows in `rect`: the slash is whole
    from frame 106 to 185 of the loop, while the symbol is dimmed. `aim` (optional) waits for
    that part of the loop before each try. Returns (path, pixels of rect, red pixel count)."""
    SHOTS.mkdir(parents=True, exist_ok=True)
    deadline = time.monotonic() + timeout
    final = SHOTS / f"{name}.png"
    tries = 0
    while True:
        if aim:
            aim()
        path, pixels = shot_of_region(f"{name}.try", wid, rect)
        red = count(pixels, RED, 30)
        tries += 1
        if red >= min_red:
            shutil.move(path, final)
            return final, pixels, red
        if time.monotonic() >= deadline:
            shutil.move(path, final)
            raise WaitTimeout(f"no screenshot with the red slash in {tries} tries over "
                              f"{timeout:.0f} s (the last one: {final})")


def aim_at_frame(read_frame, frame=135):
    """Returns a function that waits until the animation, whose current frame `read_frame`
    tells, is about at `frame`."""
    def aim():
        now = read_frame()
        if now is not None:
            time.sleep(((frame - now) % FRAMES) / FPS)
    return aim


def _ppm(data):
    fields, rest = [], data
    while len(fields) < 4:
        rest = rest.lstrip()
        token, rest = re.split(rb"\s", rest, maxsplit=1)
        fields.append(token)
    w, h = int(fields[1]), int(fields[2])
    return Pixels(w, h, rest[: w * h * 3])
