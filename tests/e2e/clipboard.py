"""What the X clipboard holds, as another program pasting would get it: run under Debian's own
python3 (python3-gi), it prints one JSON object: {"text": TEXT or null, "image": [W, H] or
null}."""

import json

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    Gtk.init([])
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
    text = clipboard.wait_for_text()
    image = clipboard.wait_for_image()
    print(json.dumps({"text": text,
                      "image": [image.get_width(), image.get_height()] if image else None}))


if __name__ == "__main__":
    main()
