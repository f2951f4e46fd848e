"""Programs of the test's own that the desktop picks for addresses and files.

Each is a desktop entry in the test's private XDG_DATA_HOME, chosen as the default in the
test's mimeapps.list, whose Exec line records its argument in a file; no program of the
machine is ever started.
"""

import os
import time
from pathlib import Path

# name -> the MIME types (x-scheme-handler/... for schemes) it is the default for
HANDLERS = {
    "browser": ["x-scheme-handler/http", "x-scheme-handler/https"],
    "mail": ["x-scheme-handler/mailto", "x-scheme-handler/tel"],
    "opener": ["text/plain", "application/octet-stream", "inode/directory"],
    # a made-up scheme, as a page of another origin might send the window to
    "scheme": ["x-scheme-handler/brenvale-test"],
}


class DesktopHandlers:
    def __init__(self, dirs):
        self.folder = dirs["home"] / "handler-calls"
        self.folder.mkdir(parents=True, exist_ok=True)
        recorder = self.folder / "record"
        recorder.write_text('#!/bin/sh\nprintf \'%s\\n\' "$2" >> "$1"\n')
        os.chmod(recorder, 0o755)
        apps = dirs["data"] / "applications"
        apps.mkdir(parents=True, exist_ok=True)
        defaults = ["[Default Applications]"]
        for name, types in HANDLERS.items():
            entry = apps / f"brenvale-test-{name}.desktop"
            entry.write_text(
                "[Desktop Entry]\nType=Application\n"
                f"Name=Test {name}\nExec={recorder} {self.log(name)} %u\n"
                f"MimeType={';'.join(types)};\nNoDisplay=true\n")
            defaults += [f"{t}=brenvale-test-{name}.desktop" for t in types]
        (dirs["config"] / "mimeapps.list").write_text("\n".join(defaults) + "\n")

    def log(self, name):
        return self.folder / f"{name}.calls"

    def calls(self, name):
        try:
            return self.log(name).read_text().splitlines()
        except FileNotFoundError:
            return []

    def wait_calls(self, name, count, timeout=20.0, settle=2.0):
        """The calls once `count` have come and nothing more came for `settle` seconds."""
        deadline = time.monotonic() + timeout
        while len(self.calls(name)) < count and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(settle)
        return self.calls(name)
