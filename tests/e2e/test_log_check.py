"""The check every end-to-end test ends with: which lines of the program's standard error are
GTK or GLib criticals and warnings. Runs without a display."""

import unittest

from harness import toolkit_complaints

LINES = [
    ("gtk critical", "(com.brenvale.desktop:4711): Gtk-CRITICAL **: 12:00:01.123: "
     "gtk_widget_get_scale_factor: assertion 'GTK_IS_WIDGET (widget)' failed", True),
    ("gio warning of a web process", "(WebKitWebProcess:88): GLib-GIO-WARNING **: 12:00:01.1: "
     "Error creating proxy", True),
    ("gobject critical", "(com.brenvale.desktop:1): GLib-GObject-CRITICAL **: 12:00:02.000: "
     "g_object_unref: assertion 'G_IS_OBJECT (object)' failed", True),
    ("critical of any domain", "(process:9): some-library-CRITICAL **: it broke", True),
    ("gdk warning", "(com.brenvale.desktop:1): Gdk-WARNING **: 12:00:02.000: lost", True),
    ("program's own warning", "(com.brenvale.desktop:1): brenvale-WARNING **: 12:00:02.000: "
     "the window state could not be written", False),
    ("gtk message", "(com.brenvale.desktop:1): Gtk-Message: 12:00:02.000: Failed to load module",
     False),
    ("plain text", "brenvale-desktop: running without the single-instance guard", False),
]


class ToolkitComplaintsTest(unittest.TestCase):
    def test_each_line(self):
        for name, line, complaint in LINES:
            with self.subTest(name):
                found = toolkit_complaints("earlier output\n" + line + "\nlater output\n")
                self.assertEqual(found, [line] if complaint else [])


if __name__ == "__main__":
    unittest.main()
