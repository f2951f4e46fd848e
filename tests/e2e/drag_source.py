"""A window that files can be dragged from, as from a file manager: run under Debian's own
python3 (python3-gi), it shows a small window titled TITLE at X,Y whose label offers the
given files (or addresses, given as such) as a text/uri-list to any X client that takes drops.

    drag_source.py --title TITLE --at X,Y FILE-OR-ADDRESS...

It prints "ready" once the window is mapped, and one line "sent" each time a drop target
took the data. Tests drag from it with real pointer events (xdotool), so the drop goes
through the X drag-and-drop protocol into the program, as a user's drag does.
"""

import argparse
import sys
from pathlib import Path

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

URI_LIST = 1


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", required=True)
    parser.add_argument("--at", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args(argv)
    x, y = (int(v) for v in args.at.split(","))
    uris = [f if "://" in f else Path(f).resolve().as_uri() for f in args.files]

    window = Gtk.Window(title=args.title)
    window.set_default_size(220, 120)
    window.move(x, y)
    window.connect("destroy", Gtk.main_quit)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="drag me"))
    window.add(box)

    targets = [Gtk.TargetEntry.new("text/uri-list", 0, URI_LIST)]
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets, Gdk.DragAction.COPY)

    def on_get(_widget, _context, data, _info, _time):
        data.set_uris(uris)
        print("sent", flush=True)

    box.connect("drag-data-get", on_get)

    def on_mapped(*_):
        print("ready", flush=True)
        return False

    window.connect("map-event", on_mapped)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    GLib.set_prgname("brenvale-e2e-drag-source")
    main(sys.argv[1:])
